// The extraction assistant opened from a printer's extraction groups shows
// the page as the printer's before-print actions leave it: a region move
// made in the print-action editor changes the assistant's page picture.
#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantController.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsController.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsSheet.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "shared-model/MoveRegion.h"

using namespace brevanto;
using namespace brevanto::utility;

// Takes the assistant's page picture twice for one printer, first without actions and then with a
// before-print region move, and compares the two. Each pass of the helper opens a list sheet,
// clicks its add button, loads the PDF into the assistant that appears and returns the drawn page,
// or a null image when a wait times out. The test slot stores the printer before the first pass
// and sets the action between the passes, so the action is what differs.
class ExtractionPreviewTest : public QObject {
    Q_OBJECT

    QImage assistantPicture(PrinterSettings* printer, ModelContainer& container, const QString& pdf) {
        auto* list = new ExtractionsSheet(new ExtractionsController(printer, [&] { (void)container.mainContext().save(); }));
        list->open();
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        // The pointer is tested before its visibility because the assistant may not exist yet
        // while the wait polls.
        if (!QTest::qWaitFor([&] { return list->assistant() && list->assistant()->isVisible(); })) return {};
        list->assistant()->controller()->loadPDF(pdf);
        PageLayoutController* page = list->assistant()->controller()->page();
        // The picture is polled for up to 20 seconds, since reading it before hasPreview() holds
        // could return nothing useful.
        if (!QTest::qWaitFor([&] { return page->hasPreview(); }, 20000)) return {};
        QImage picture = page->preview();
        // QImage shares its pixels by reference count, so the copy outlives the sheet, and the
        // next pass builds its own list and assistant.
        delete list;
        return picture;
    }

private Q_SLOTS:
    void theAssistantsPageShowsTheBeforePrintActions() {
        utility::test::AppTestHome home;
        const auto file = home.path() / "page.pdf";
        QVERIFY(files::atomicWrite(file, pdf::fixtures::makePDF({pdf::fixtures::PageSpec{288, 432, [](cairo_t* cr, int) {
                                                  cairo_set_source_rgb(cr, 0, 0, 0);
                                                  cairo_rectangle(cr, 0, 0, 144, 216);
                                                  cairo_fill(cr);
                                              }}})));
        const QString pdf = QString::fromStdString(file.string());
        auto container = openModelContainer(home.path() / "utility.store");
        auto* printer = new PrinterSettings;
        printer->setId(QStringLiteral("desk"));
        printer->setName(QStringLiteral("Desk"));
        printer->setSizes({new LabelSize(QStringLiteral("4 x 6 Inch"), 10160, 15240)});
        QVERIFY(container->mainContext().insert(printer));
        QVERIFY(container->mainContext().save());

        const QImage plain = assistantPicture(printer, *container, pdf);
        QVERIFY(!plain.isNull());
        // The black top-left quarter moved to the bottom-right.
        model::MoveRegion q;
        // Sizes and positions are fractions of the page: 0.5 by 0.5 of 288 x 432 points is the 144
        // x 216 black rectangle drawn above.
        q.srcW = q.srcH = 0.5;
        q.dstX = q.dstY = 0.5;
        auto* move = new PrintAction;
        move->setType(QStringLiteral("pdfRegion"));
        move->setTiming(QStringLiteral("before"));
        move->setParameters({{"regions", QString::fromStdString(model::MoveRegion::encodeList({q}))}});
        printer->setActions({move});
        const QImage moved = assistantPicture(printer, *container, pdf);
        // A null picture from the second pass fails here, because plain is known not to be null.
        // Equal sizes also let the same two points serve both pictures.
        QCOMPARE(moved.size(), plain.size());
        // The points are the centres of two opposite quarters, far from edges blurred by scaling:
        // a 400 x 600 picture gives (100, 150) and (300, 450).
        const QPoint topLeft(plain.width() / 4, plain.height() / 4);
        const QPoint bottomRight(plain.width() * 3 / 4, plain.height() * 3 / 4);
        QVERIFY(qGray(plain.pixel(topLeft)) < 50 && qGray(plain.pixel(bottomRight)) > 200);
        // The source must turn light as well as the target dark, so a region merely copied would
        // fail.
        QVERIFY(qGray(moved.pixel(topLeft)) > 200 && qGray(moved.pixel(bottomRight)) < 50);
    }
};

QTEST_MAIN(ExtractionPreviewTest)
#include "tst_ExtractionPreview.moc"
