// The label preview sheet: the test label at the printer's sizes through a
// test renderer, a PDF's first page through the real PDF layer and
// dithering on a worker, captions, errors, the picker, Print Test Label and
// Done, and a result that comes back after the sheet is gone. Under Xvfb it
// keeps screenshots of the sheet.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <mutex>

#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/colour/OptionPopup.h"
#include "BrevantoPrintUtility/printerpage/preview/LabelPreviewSheet.h"
#include "BrevantoPrintUtility/printerpage/tests/PreviewPDFs.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::previewtest;
namespace fs = std::filesystem;

namespace {

// Outside the xcb platform this returns true without saving anything, so callers can wrap it in
// QVERIFY and still pass offscreen. Under xcb it returns what save() reports, which also covers a
// directory that couldn't be made, since the result of mkpath is not looked at. Pending events are
// handled first so that the grab shows the finished layout.
bool screenshot(QWidget* w, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    QApplication::processEvents();
    return w->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/printerpage-preview-") + name + QStringLiteral(".png"));
}

// What the renderer was asked for, and a label of its own: a black block in
// the top-left quarter and a frame.
struct Renderer {
    // The text is stored as a std::string because the renderer receives only a view, which need
    // not outlive the call.
    struct Call {
        std::int64_t width, height;
        std::string text;
        double dpiX, dpiY;
    };
    // Guards `calls`, which a worker appends to while the test thread reads it. `fails` is atomic
    // instead, so the function can read it after the lock is released.
    std::mutex mutex;
    std::vector<Call> calls;
    std::atomic<bool> fails{false};

    // The workers may outlive the test's sheet: they hold the renderer.
    static TestLabelRenderer function(const std::shared_ptr<Renderer>& self) {
        return [self](std::int64_t w, std::int64_t h, std::string_view text, double x,
                      double y) -> std::optional<printing::PrintImage> {
            {
                std::lock_guard lock(self->mutex);
                // Recorded before the `fails` check and before any drawing, so count() includes
                // failed renders and rises when a render starts, not when it ends.
                self->calls.push_back({w, h, std::string(text), x, y});
            }
            if (self->fails) return std::nullopt;
            auto page = printing::PrintImage::blank(w, h);
            // For 406 × 203 dots the block covers columns 0 to 202 and rows 0 to 100, and the
            // frame is two dots wide. One black quarter out of four makes rotation, mirroring and
            // inversion all tell apart in the preview.
            for (std::int64_t r = 0; r < h; ++r)
                for (std::int64_t c = 0; c < w; ++c)
                    if ((r < h / 2 && c < w / 2) || r < 2 || c < 2 || r >= h - 2 || c >= w - 2) page.setDot(c, r);
            return page;
        };
    }
    Call last() {
        // Needs at least one recorded call, because back() on an empty vector is undefined. It
        // returns a copy, so the caller can read it after the lock is gone.
        std::lock_guard lock(mutex);
        return calls.back();
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

// A printer, a parent window and the sheet under test. Members are destroyed in reverse order, so
// the window and a sheet still parented to it go before the printer, the renderer and the print
// records that the sheet and its callback refer to. Keep that order when adding members.
struct Sheet {
    test::TempHome home;
    std::unique_ptr<PrinterSettings> printer{PrinterSettings::initNewPrinter("Shipping")};
    std::shared_ptr<Renderer> shared = std::make_shared<Renderer>();
    Renderer& renderer = *shared;
    // Holds nullptr where the sheet printed without a size. The tests compare these pointers and
    // don't dereference them, so an entry may outlive a later setSizes().
    std::vector<const LabelSize*> printed;
    int printCalls = 0;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPointer<LabelPreviewSheet> sheet;

    // The defaults are set before `setUp` runs, so a test overrides only what it needs: a ZPL
    // printer at 203 dpi with no sizes of its own.
    explicit Sheet(std::function<void(PrinterSettings&)> setUp = {}) {
        printer->setLanguage("ZPL");
        printer->setResolution({203, 203});
        printer->setSizes({});
        if (setUp) setUp(*printer);
        window->resize(700, 560);
        window->show();
    }
    // Opens the sheet without blocking and returns after its first render. Since closing deletes
    // the sheet, tests check the QPointer member afterwards and not the raw pointer returned here.
    LabelPreviewSheet* open() {
        sheet = new LabelPreviewSheet(
            *printer,
            [this](const LabelSize* size) {
                ++printCalls;
                printed.push_back(size);
            },
            Renderer::function(shared), window.get());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        wait();
        return sheet;
    }
    // Runs the event loop while it polls, which lets a worker's result reach the sheet. The null
    // check keeps it from touching a sheet that has been deleted meanwhile.
    void wait() { QTRY_VERIFY(sheet && !sheet->isRendering()); }
    // The preview's shade at a share of its width and height.
    int grey(double fx, double fy) const {
        // Needs a preview to be present, as the optional is dereferenced unchecked. Shares are
        // scaled by width − 1 and height − 1 so that 1.0 lands on the last pixel: at 406 × 203,
        // (0.8, 0.8) is pixel (324, 161).
        const QImage& image = *sheet->preview();
        return qGray(image.pixel(int(fx * (image.width() - 1)), int(fy * (image.height() - 1))));
    }
};

} // namespace

class LabelPreviewSheetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutSizesTheDefaultSize();
    void thePickerAndItsSizes();
    void orientationMirrorAndInvert();
    void aPDFPageAtThePrintersResolution();
    void aColourPrinterSeesItsColourPage();
    void failuresKeepTheCaption();
    void printAndDone();
    void aResultAfterTheSheetIsGone();
};

// With no sizes the label is 2 × 1 inch, which at 203 dpi gives 406 × 203 dots.
void LabelPreviewSheetTest::withoutSizesTheDefaultSize() {
    Sheet s;
    LabelPreviewSheet* sheet = s.open();
    QVERIFY(!sheet->sizePicker()->isVisibleTo(sheet));
    QCOMPARE(sheet->caption(), QString("default size · 406 × 203 dots"));
    QCOMPARE(sheet->captionLabel()->text(), sheet->caption());
    const auto call = s.renderer.last();
    QCOMPARE(call.width, 406);
    QCOMPARE(call.height, 203);
    QCOMPARE(call.text, std::string("Shipping · ZPL · 203 dpi"));
    QCOMPARE(call.dpiX, 203.0);
    QVERIFY(sheet->preview());
    QCOMPARE(sheet->preview()->size(), QSize(406, 203));
    // Pixel (40, 20) lies inside the black block; (324, 161) below lies outside both the block and
    // the frame.
    QCOMPARE(s.grey(0.1, 0.1), 0);
    QCOMPARE(s.grey(0.8, 0.8), 255);
    QCOMPARE(sheet->area()->accessibleName(), QString("Preview of the label as it will print"));
    QVERIFY(!sheet->error());
    for (QPushButton* b : {sheet->pdfButton(), sheet->testLabelButton(), sheet->printButton(), sheet->doneButton()})
        QCOMPARE(b->accessibleName(), b->text());
    // Return therefore closes the sheet instead of printing a label.
    QVERIFY(sheet->doneButton()->isDefault());
    QVERIFY(screenshot(sheet, "default-size"));
}

void LabelPreviewSheetTest::thePickerAndItsSizes() {
    {
        // Sizes are in hundredths of a millimetre: 5000 is 50 mm, or 50 / 25.4 × 203 = 399.6,
        // rounded to 400 dots. With a single size there is nothing to choose, so the picker stays
        // hidden.
        Sheet s([](PrinterSettings& p) { p.setSizes({new LabelSize("Shelf", 5000, 2500)}); });
        LabelPreviewSheet* sheet = s.open();
        QVERIFY(!sheet->sizePicker()->isVisibleTo(sheet));
        QCOMPARE(sheet->caption(), QString("Shelf · 400 × 200 dots"));
    }
    Sheet s([](PrinterSettings& p) {
        // Different resolutions across and down show that each axis uses its own. 4 × 6 inch
        // becomes 4 × 300 = 1200 by 6 × 600 = 3600 dots, and the 100 × 50 mm size comes out as
        // 1181 both ways. The label's text names only the horizontal 300 dpi.
        p.setResolution({300, 600});
        p.setSizes({new LabelSize("4 x 6 Inch", 10160, 15240), new LabelSize("Wide", 10000, 5000)});
    });
    LabelPreviewSheet* sheet = s.open();
    QVERIFY(sheet->sizePicker()->isVisibleTo(sheet));
    QCOMPARE(sheet->sizePicker()->accessibleName(), QString("Label size"));
    QCOMPARE(sheet->sizePicker()->currentText(), QString("4 x 6 Inch"));
    QCOMPARE(sheet->caption(), QString("4 x 6 Inch · 1200 × 3600 dots"));
    QVERIFY(sheet->sizePicker()->choose("Wide"));
    s.wait();
    QCOMPARE(sheet->sizeIndex(), 1);
    QCOMPARE(sheet->caption(), QString("Wide · 1181 × 1181 dots"));
    QCOMPARE(s.renderer.last().text, std::string("Shipping · ZPL · 300 dpi"));
    QCOMPARE(s.renderer.last().dpiY, 600.0);

    // The picker replaces a PDF page by the test label at the new size.
    test::TempDir dir;
    writePDF(dir.path() / "label.pdf", {.content = leftHalfBlack});
    sheet->previewPDFPage(QString::fromStdString((dir.path() / "label.pdf").string()));
    s.wait();
    QVERIFY(sheet->caption().startsWith("label.pdf"));
    QVERIFY(sheet->sizePicker()->choose("4 x 6 Inch"));
    s.wait();
    QCOMPARE(sheet->caption(), QString("4 x 6 Inch · 1200 × 3600 dots"));
    QVERIFY(screenshot(sheet, "picker"));
}

void LabelPreviewSheetTest::orientationMirrorAndInvert() {
    // The expected shades are listed diagonal first: top left, bottom right, top right, bottom
    // left. Flipped turns the block by 180 degrees to the bottom right; mirroring that moves it to
    // the bottom left, and mirroring alone moves it to the top right. Inverting leaves the block's
    // quarter white and the other three black.
    struct Case {
        const char* orientation;
        bool mirror, invert;
        int topLeft, bottomRight; // shade of the two quarters
        int topRight, bottomLeft;
    } cases[] = {
        {"Normal", false, false, 0, 255, 255, 255},   {"Flipped", false, false, 255, 0, 255, 255},
        {"Flipped", true, false, 255, 255, 255, 0},   {"Normal", true, false, 255, 255, 0, 255},
        {"Normal", false, true, 255, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Sheet s([&](PrinterSettings& p) {
            p.setOrientation(std::string_view(c.orientation) == "Flipped" ? PrinterSettings::PrintOrientation::Flipped
                                                                          : PrinterSettings::PrintOrientation::Normal);
            p.setMirror(c.mirror);
            p.setInvert(c.invert);
        });
        s.open();
        QCOMPARE(s.grey(0.25, 0.25), c.topLeft);
        QCOMPARE(s.grey(0.75, 0.75), c.bottomRight);
        QCOMPARE(s.grey(0.75, 0.25), c.topRight);
        QCOMPARE(s.grey(0.25, 0.75), c.bottomLeft);
    }
}

void LabelPreviewSheetTest::aPDFPageAtThePrintersResolution() {
    Sheet s([](PrinterSettings& p) {
        p.setSizes({new LabelSize("Small", 5000, 2500), new LabelSize("Other", 3000, 2000)});
        p.setDitherType(PrinterSettings::Dithering::Threshold);
    });
    LabelPreviewSheet* sheet = s.open();
    QTest::mouseClick(sheet->pdfButton(), Qt::LeftButton);
    QTRY_VERIFY(sheet->openDialog());
    QCOMPARE(sheet->openDialog()->nameFilters().size(), 1);
    QVERIFY(sheet->openDialog()->nameFilters().front().endsWith("(*.pdf *.PDF)"));
    // Cancelling the chooser must leave the test label and its caption in place.
    sheet->openDialog()->reject(); // nothing changes
    QTRY_VERIFY(!sheet->openDialog());
    QCOMPARE(sheet->caption(), QString("Small · 400 × 200 dots"));

    test::TempDir dir;
    const fs::path file = dir.path() / "4x6 label.pdf";
    // The page's size comes from the media box, not from the crop box or the label size: 4 × 6
    // inch at 203 dpi is 812 × 1218 dots, while the crop box alone would be 609 high.
    writePDF(file, {.cropBox = "[0 216 288 432]", .content = leftHalfBlack});
    sheet->previewPDFPage(QString::fromStdString(file.string()));
    s.wait();
    QCOMPARE(sheet->caption(), QString("4x6 label.pdf · page 1 · 812 × 1218 dots"));
    QCOMPARE(sheet->preview()->size(), QSize(812, 1218));
    // Row 1095 of 1218 is about 44 points above the page's bottom edge, and the crop box starts at
    // 216, so black here proves that the whole media box is drawn.
    QCOMPARE(s.grey(0.25, 0.9), 0); // the media box's lower half, outside the crop box
    QCOMPARE(s.grey(0.75, 0.1), 255);
    QVERIFY(screenshot(sheet, "pdf"));

    // An unreadable file changes nothing.
    sheet->previewPDFPage(QString::fromStdString((dir.path() / "absent.pdf").string()));
    // Unlike a failed test label, which clears the preview, a PDF that can't be read leaves the
    // last good page and its caption.
    s.wait();
    QCOMPARE(sheet->caption(), QString("4x6 label.pdf · page 1 · 812 × 1218 dots"));
    QVERIFY(sheet->preview());
    QVERIFY(!sheet->error());
    QTest::mouseClick(sheet->testLabelButton(), Qt::LeftButton);
    s.wait();
    QCOMPARE(sheet->caption(), QString("Small · 400 × 200 dots"));
}

// A colour printer gets its pages in colour through the server's colour path;
// a one-colour printer's preview stays the dithered black and white.
void LabelPreviewSheetTest::aColourPrinterSeesItsColourPage() {
    test::TempDir dir;
    const fs::path file = dir.path() / "swatch.pdf";
    // A one-inch page: the left half red, the right half a middle grey.
    writePDF(file, {.mediaBox = "[0 0 72 72]", .content = "1 0 0 rg 0 0 36 72 re f 0.5 g 36 0 36 72 re f"});
    // Runs a fresh sheet for each language and profile and returns the image with the note's text,
    // both taken before the sheet is destroyed.
    const auto previewOf = [&](const QString& language, const QString& profile) {
        Sheet s([&](PrinterSettings& p) {
            p.setLanguage(language);
            p.setResolution({203, 203});
            p.setColourProfile(profile);
        });
        LabelPreviewSheet* sheet = s.open();
        sheet->previewPDFPage(QString::fromStdString(file.string()));
        s.wait();
        const QString noteText = sheet->findChild<QLabel*>("previewNote")->text();
        // A failed screenshot only warns, because QVERIFY ends in a plain `return;` and can't be
        // used in a lambda that returns a value.
        if (language == "ESC/Label" && !screenshot(sheet, profile.isEmpty() ? "colour" : "colour-profile"))
            qWarning("no screenshot");
        // A missing preview becomes a null image, which fails the caller's size check instead of
        // crashing here.
        return std::pair{sheet->preview().value_or(QImage()), noteText};
    };

    const auto [colour, colourNote] = previewOf("ESC/Label", QString());
    QCOMPARE(colour.size(), QSize(203, 203));
    const QColor red = colour.pixelColor(50, 100);
    QVERIFY2(red.red() > 200 && red.green() < 60 && red.blue() < 60, qPrintable(red.name()));
    // The 0.5 grey falls near the middle of the scale. A dithered pixel would be 0 or 255, both
    // outside the range below.
    const int grey = qGray(colour.pixel(150, 100));
    QVERIFY2(grey > 60 && grey < 200, qPrintable(QString::number(grey))); // a grey, not dots
    QVERIFY(colourNote.contains("colour profile"));

    // The printer's RGB profile is applied as the server applies it.
    const auto [profiled, profiledNote] = previewOf("ESC/Label", "/usr/share/color/icc/colord/AdobeRGB1998.icc");
    QCOMPARE(profiled.size(), QSize(203, 203));
    const QColor converted = profiled.pixelColor(50, 100);
    QVERIFY2(converted.red() > converted.green() + 100, qPrintable(converted.name()));
    // The profile has to change the red, or it was not applied; the check above makes sure that it
    // is still a red.
    QVERIFY2(converted != red, qPrintable(converted.name()));

    const auto [mono, monoNote] = previewOf("ZPL", QString());
    QCOMPARE(mono.size(), QSize(203, 203));
    // Every seventh dot each way gives 29 × 29 samples, spread over both the red and the grey
    // half.
    for (int y = 0; y < mono.height(); y += 7)
        for (int x = 0; x < mono.width(); x += 7) {
            const QRgb dot = mono.pixel(x, y);
            QVERIFY2(qGray(dot) == 0 || qGray(dot) == 255, qPrintable(QString::number(qGray(dot))));
            QCOMPARE(qRed(dot), qBlue(dot));
        }
    QVERIFY(monoNote.startsWith("Shows the black-and-white result"));
}

void LabelPreviewSheetTest::failuresKeepTheCaption() {
    Sheet s;
    LabelPreviewSheet* sheet = s.open();
    // Set after the first render succeeded, so the failure has a preview to clear and a caption to
    // keep.
    s.renderer.fails = true;
    QTest::mouseClick(sheet->testLabelButton(), Qt::LeftButton);
    s.wait();
    QVERIFY(!sheet->preview());
    QCOMPARE(sheet->error(), std::optional<QString>("Couldn’t render the test label."));
    QCOMPARE(sheet->area()->errorLabel()->text(), QString("Couldn’t render the test label."));
    QVERIFY(sheet->area()->errorLabel()->isVisibleTo(sheet));
    QCOMPARE(sheet->caption(), QString("default size · 406 × 203 dots"));
    QVERIFY(screenshot(sheet, "error"));
    s.renderer.fails = false;
    QTest::mouseClick(sheet->testLabelButton(), Qt::LeftButton);
    s.wait();
    QVERIFY(sheet->preview());
    QVERIFY(!sheet->error());
    QVERIFY(!sheet->area()->errorLabel()->isVisibleTo(sheet));
}

void LabelPreviewSheetTest::printAndDone() {
    Sheet s([](PrinterSettings& p) { p.setSizes({new LabelSize("A", 5000, 2500), new LabelSize("B", 3000, 2000)}); });
    LabelPreviewSheet* sheet = s.open();
    QTest::mouseClick(sheet->printButton(), Qt::LeftButton);
    QCOMPARE(s.printCalls, 1);
    QCOMPARE(s.printed.back(), s.printer->sizes()[0]);
    QVERIFY(sheet->sizePicker()->choose("B"));
    s.wait();
    QTest::mouseClick(sheet->printButton(), Qt::LeftButton);
    QCOMPARE(s.printed.back(), s.printer->sizes()[1]);
    QVERIFY(sheet->isVisible()); // printing leaves it open
    // The sizes go while the sheet is open, so the click has to consult the printer's current list
    // and pass nullptr instead of a pointer it kept.
    s.printer->setSizes({});
    QTest::mouseClick(sheet->printButton(), Qt::LeftButton);
    QCOMPARE(s.printed.back(), nullptr);
    // The spy must exist before the click, as finished() may be emitted during it.
    QSignalSpy finished(sheet, &QDialog::finished);
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QTRY_VERIFY(!s.sheet);
}

void LabelPreviewSheetTest::aResultAfterTheSheetIsGone() {
    Sheet s;
    test::TempDir dir;
    writePDF(dir.path() / "label.pdf", {.content = leftHalfBlack});
    LabelPreviewSheet* sheet = s.open();
    // Opening has already rendered once. The PDF preview doesn't go through this renderer, so just
    // the test label click adds to the count.
    const std::size_t before = s.renderer.count();
    sheet->previewPDFPage(QString::fromStdString((dir.path() / "label.pdf").string()));
    QTest::mouseClick(sheet->testLabelButton(), Qt::LeftButton);
    delete sheet;
    QVERIFY(!s.sheet);
    // The workers finish and find no sheet to deliver to.
    QTRY_VERIFY(s.renderer.count() == before + 1);
    // The count rises when the render starts, so this gives both workers time to finish and any
    // queued delivery time to be handled with the sheet already deleted.
    QTest::qWait(300);
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(LabelPreviewSheetTest)
#include "tst_LabelPreviewSheet.moc"
