// The icon editor sheet offscreen: which cards and rows show for each style
// and image, the size slider's range and truncation, opaque colours, the
// custom image chosen and removed, the symbol picker over it, and "Done"
// writing the icon files. Under Xvfb it also keeps screenshots.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/icons/sheets/IconEditorSheet.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerSheet.h"
#include "BrevantoPrintUtility/icons/sheets/tests/SheetTestSupport.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "shared-model/PrinterIconFiles.h"

using namespace brevanto::utility;
using brevanto::utility::test::child;
namespace fs = std::filesystem;

namespace {

// Drives an IconEditorSheet through its widgets and its controller, then checks both the widgets'
// state and the values kept in PrinterSettings. The sheet works on the printer by reference, so
// tests also change the printer directly and expect the open sheet to follow. Each test gets a
// fresh printer and an emptied writer from init(), while the home folder made by initTestCase()
// serves the whole run. The writer here only notes ids, so a test can see that icon files were
// asked for without making them; one test uses the app's own writer and looks for the files.
class CountingWriter final : public PrinterIconWriter {
public:
    // Every call adds an entry, so comparing the list with {"P1"} catches a missing write as well
    // as a second one.
    void writeIconFiles(const PrinterSettings& printer) override { written << printer.id(); }
    QStringList written;
};

// Encodes a small PNG in memory. The tests call this once to fill a file and again for the
// expected value, so the same colour must give the same bytes each time.
QByteArray pngBytes(QColor colour) {
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class IconEditorSheetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    // The sheets refer to this object. Each test's sheet is a local variable, so it is gone before
    // init() replaces the printer.
    std::unique_ptr<PrinterSettings> printer_;
    CountingWriter writer_;

    // isVisibleTo() tells whether the widget would show if the sheet did, so this also works in
    // tests that never open the sheet. A name that no widget has gives false, the same answer as a
    // hidden widget.
    static bool shown(QWidget* sheet, const char* name) {
        auto* w = sheet->findChild<QWidget*>(QLatin1String(name));
        return w && w->isVisibleTo(sheet);
    }

private Q_SLOTS:
    // Runs once, before the first init(). The tests compare English labels, so the translator is
    // reset before any sheet is built.
    void initTestCase() {
        home_ = std::make_unique<test::AppTestHome>();
        test::resetTranslator();
    }
    // Runs before every test. Apart from the id the printer keeps its defaults, which several
    // tests rely on, such as the plain style and the scale of 60.
    void init() {
        printer_ = std::make_unique<PrinterSettings>();
        printer_->setId(QStringLiteral("P1"));
        writer_.written.clear();
    }

    void theDefaultsShowASymbolOnPlain() {
        IconEditorSheet sheet(*printer_, writer_);
        // open() returns at once, whereas exec() would hold the test in a nested event loop until
        // the sheet closed.
        sheet.open();
        QCOMPARE(sheet.size(), QSize(480, 640));
        QVERIFY(shown(&sheet, "iconSymbolCard"));
        QVERIFY(shown(&sheet, "iconStyleCard"));
        QVERIFY(shown(&sheet, "iconUseCustomImage"));
        QVERIFY(!shown(&sheet, "iconImageCard"));
        QCOMPARE(child<QLabel>(&sheet, "iconSymbolName")->text(), QStringLiteral("Standard Symbols"));
        QVERIFY(!child<QLabel>(&sheet, "iconSymbolThumbnail")->pixmap().isNull());
        QVERIFY(child<TileChoice>(&sheet, "iconStyle_plain")->selected());
        // The plain style has no background, so the rows for its colour, the gradient and the
        // gradient's colour are all hidden.
        QVERIFY(!shown(&sheet, "iconBackgroundColourRow"));
        QVERIFY(!shown(&sheet, "iconGradient"));
        QVERIFY(!shown(&sheet, "iconGradientColourRow"));
        auto* size = child<QSlider>(&sheet, "iconSize");
        QCOMPARE(size->minimum(), 10);
        QCOMPARE(size->maximum(), 100);
        QCOMPARE(size->value(), 60);
        QCOMPARE(child<QLabel>(&sheet, "iconSymbolColourLabel")->text(), QStringLiteral("Symbol Colour"));
        QCOMPARE(child<QLabel>(&sheet, "iconPreview")->accessibleName(), QStringLiteral("Printer Icon"));
        // Controls in hidden rows are checked too, since findChildren() pays no heed to
        // visibility.
        test::checkControlNames(&sheet);
    }

    // Walks one sheet through circle, roundedSquare and plain, so each step also shows what
    // survives the change from the style before.
    void theStyleDecidesTheBackgroundRows() {
        IconEditorSheet sheet(*printer_, writer_);
        child<TileChoice>(&sheet, "iconStyle_circle")->click();
        QCOMPARE(printer_->iconStyle(), QStringLiteral("circle"));
        QVERIFY(shown(&sheet, "iconBackgroundColourRow"));
        QVERIFY(shown(&sheet, "iconGradient"));
        // The gradient's colour row needs two things: a style with a background and the gradient
        // switched on. Here only the first holds.
        QVERIFY(!shown(&sheet, "iconGradientColourRow"));
        QCOMPARE(child<QSlider>(&sheet, "iconSize")->maximum(), 148);
        child<CardToggleRow>(&sheet, "iconGradient")->toggle()->click();
        QVERIFY(printer_->iconGradient());
        QVERIFY(shown(&sheet, "iconGradientColourRow"));
        child<TileChoice>(&sheet, "iconStyle_roundedSquare")->click();
        QCOMPARE(printer_->iconStyle(), QStringLiteral("roundedSquare"));
        QVERIFY(!child<TileChoice>(&sheet, "iconStyle_circle")->selected());

        // A scale above the plain maximum stays stored; the slider shows 100.
        child<QSlider>(&sheet, "iconSize")->setValue(120);
        // 120 gets through because the style is roundedSquare at this point. Under plain the
        // slider would clamp it to 100 before anything was stored.
        QCOMPARE(printer_->iconScale(), 120);
        child<TileChoice>(&sheet, "iconStyle_plain")->click();
        QVERIFY(!shown(&sheet, "iconBackgroundColourRow"));
        QVERIFY(!shown(&sheet, "iconGradient"));
        QVERIFY(!shown(&sheet, "iconGradientColourRow"));
        QVERIFY(printer_->iconGradient()); // kept, only hidden
        // A QSlider lowers its own value when its maximum drops below it and signals the change.
        // That 100 must not be written back to the printer, or the larger scale would be lost by
        // merely looking at the plain style.
        QCOMPARE(printer_->iconScale(), 120);
        QCOMPARE(child<QSlider>(&sheet, "iconSize")->maximum(), 100);
        QCOMPARE(child<QSlider>(&sheet, "iconSize")->value(), 100);

        // 57.9 is cut to 57, where rounding would give 58. The slider then shows the stored whole
        // number.
        sheet.controller().setSliderValue(57.9);
        QCOMPARE(printer_->iconScale(), 57);
        QCOMPARE(child<QSlider>(&sheet, "iconSize")->value(), 57);
        child<CardToggleRow>(&sheet, "iconShadow")->toggle()->click();
        QVERIFY(printer_->iconShadow());
    }

    void coloursAreStoredOpaque() {
        IconEditorSheet sheet(*printer_, writer_);
        sheet.show();
        child<QPushButton>(&sheet, "iconSymbolColour")->click();
        // The click has returned and the panel is still open, so the sheet must show it without
        // blocking.
        QColorDialog* panel = sheet.colourPanel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QVERIFY(!panel->testOption(QColorDialog::ShowAlphaChannel));
        // Half transparent on purpose: the red of 255 has to arrive as 1, and the alpha of 100
        // must leave no trace in the colour read back.
        panel->setCurrentColor(QColor(255, 0, 0, 100));
        panel->accept();
        QCOMPARE(printer_->iconColor(), (ColorComponents{1, 0, 0}));
        QCOMPARE(sheet.controller().colour(IconEditorController::Colour::symbol).alpha(), 255);
        // This call goes round the colour panel, so the controller itself has to drop the alpha of
        // 50.
        sheet.controller().setColour(IconEditorController::Colour::gradient, QColor(0, 255, 255, 50));
        QCOMPARE(printer_->iconGradientColor(), (ColorComponents{0, 1, 1}));
    }

    void anImageReplacesTheSymbolUntilRemoved() {
        IconEditorSheet sheet(*printer_, writer_);
        // Kept as the reference picture: the preview must equal it again once the image is
        // removed, and also when the image's bytes cannot be drawn.
        const QImage symbolPreview = sheet.controller().preview();
        const fs::path file = home_->path() / "red.png";
        {
            const QByteArray png = pngBytes(Qt::red);
            // The temporary stream is flushed and closed at the end of this statement, so the file
            // is complete before the controller reads it.
            std::ofstream(file, std::ios::binary).write(png.constData(), png.size());
        }
        QVERIFY(sheet.controller().useImageFile(QString::fromStdString(file.string())));
        // The printer holds the file's own bytes, neither its path nor a newly encoded picture.
        QCOMPARE(printer_->iconImage(), std::optional<QByteArray>(pngBytes(Qt::red)));
        QVERIFY(!shown(&sheet, "iconSymbolCard"));
        QVERIFY(!shown(&sheet, "iconStyleCard"));
        QVERIFY(!shown(&sheet, "iconUseCustomImage"));
        QVERIFY(shown(&sheet, "iconImageCard"));
        QCOMPARE(child<CardGroup>(&sheet, "iconImageCard")->footerLabel()->text(),
                 QStringLiteral("Tints a monochrome image and lets you style it like a symbol."));
        QVERIFY(sheet.controller().preview() != symbolPreview);

        // As a template the image is tinted like a symbol, so the style card returns and the
        // colour row changes both its label and its button's accessible name.
        child<CardToggleRow>(&sheet, "iconImageTemplate")->toggle()->click();
        QVERIFY(printer_->iconImageTemplate());
        QVERIFY(shown(&sheet, "iconStyleCard"));
        QCOMPARE(child<QLabel>(&sheet, "iconSymbolColourLabel")->text(), QStringLiteral("Image Colour"));
        QCOMPARE(child<QPushButton>(&sheet, "iconSymbolColour")->accessibleName(), QStringLiteral("Image Colour"));

        // Removing the image also switches the template choice off, so it does not carry over to
        // an image chosen later.
        child<QPushButton>(&sheet, "iconRemoveImage")->click();
        QCOMPARE(printer_->iconImage(), std::nullopt);
        QVERIFY(!printer_->iconImageTemplate());
        QVERIFY(shown(&sheet, "iconSymbolCard"));
        QCOMPARE(sheet.controller().preview(), symbolPreview);

        // A file that cannot be read, a FIFO and a folder change nothing.
        const fs::path fifo = home_->path() / "pipe.png";
        // Opening a FIFO for reading waits until something opens it for writing. A reader that did
        // not look at the kind of file first would hang here rather than return false.
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        for (const fs::path& p : {home_->path() / "missing.png", fifo, home_->path()}) {
            QVERIFY(!sheet.controller().useImageFile(QString::fromStdString(p.string())));
        }
        QCOMPARE(printer_->iconImage(), std::nullopt);

        // Bytes that are no image still count as one; the preview draws the symbol.
        const fs::path junk = home_->path() / "junk.png";
        std::ofstream(junk) << "no picture";
        // Success means that the bytes could be read, not that they could be decoded, so these ten
        // bytes of text are accepted.
        QVERIFY(sheet.controller().useImageFile(QString::fromStdString(junk.string())));
        QVERIFY(shown(&sheet, "iconImageCard"));
        QVERIFY(!shown(&sheet, "iconSymbolCard"));
        QCOMPARE(sheet.controller().preview(), symbolPreview);
    }

    void theOpenPanelOffersTheImageTypes() {
        IconEditorSheet sheet(*printer_, writer_);
        sheet.show();
        child<QPushButton>(&sheet, "iconUseCustomImage")->click();
        QFileDialog* panel = sheet.imagePanel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->fileMode(), QFileDialog::ExistingFile);
        // The extensions may be spread over several filters, so the filters are joined and
        // searched as one text.
        const QString filter = panel->nameFilters().join(' ');
        for (const char* ext : {"*.png", "*.jpg", "*.jpeg", "*.tiff", "*.gif", "*.bmp", "*.heic", "*.icns", "*.pdf"}) {
            QVERIFY2(filter.contains(QLatin1String(ext)), qPrintable(filter));
        }
        const fs::path file = home_->path() / "blue.png";
        {
            const QByteArray png = pngBytes(Qt::blue);
            std::ofstream(file, std::ios::binary).write(png.constData(), png.size());
        }
        // Stands in for the user's choice: the signal is raised directly, so the test does not
        // depend on how the dialog selects a file.
        Q_EMIT panel->fileSelected(QString::fromStdString(file.string()));
        QCOMPARE(printer_->iconImage(), std::optional<QByteArray>(pngBytes(Qt::blue)));
        QVERIFY(shown(&sheet, "iconImageCard"));
    }

    // The symbol is named by the library it comes from, never by its stored
    // reference; one that nothing draws shows neither a name nor a thumbnail.
    void aSymbolIsNamedByItsLibraryNotItsReference() {
        IconEditorSheet sheet(*printer_, writer_);
        for (auto [stored, shown] : {std::pair{"tabler.fill:printer", "Tabler Icons"}, std::pair{"phosphor:printer", "Phosphor Icons"},
                                     std::pair{"material:print", "Material Icons"}, std::pair{"tag.fill", "Standard Symbols"},
                                     std::pair{"no.such.symbol", ""}}) {
            // The setting changes behind the sheet's back and no events are processed before the
            // checks, so the label and the thumbnail must update within this call. The part before
            // the colon decides the name: "tabler.fill:printer" gives "Tabler Icons", while
            // "tag.fill", with no colon, counts as a standard symbol.
            printer_->setIconSymbol(QString::fromLatin1(stored));
            QCOMPARE(child<QLabel>(&sheet, "iconSymbolName")->text(), QString::fromLatin1(shown));
            QCOMPARE(child<QLabel>(&sheet, "iconSymbolThumbnail")->pixmap().isNull(), !*shown);
        }
    }

    void theSymbolPickerOpensOverTheEditorAndChooses() {
        IconEditorSheet sheet(*printer_, writer_);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        child<QPushButton>(&sheet, "iconChooseSymbol")->click();
        QVERIFY(sheet.controller().showsSymbolPicker());
        // A QPointer turns null when its object is deleted, which lets the test watch the picker
        // go away.
        QPointer<SymbolPickerSheet> picker = sheet.symbolPicker();
        QVERIFY(picker);
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->controller().selection(), QStringLiteral("printer.fill"));
        picker->controller().setLibrary(QStringLiteral("phosphor"));
        picker->controller().setQuery(QStringLiteral("printer"));
        // Copied before the choice is made, because select() closes the picker whose list it comes
        // from.
        const QString expected = picker->controller().items().item(0).stored;
        picker->controller().select(0);
        QCOMPARE(printer_->iconSymbol(), expected);
        QVERIFY(!sheet.controller().showsSymbolPicker());
        // The controller's flag falls at once, but the picker object may live until the event loop
        // runs, so this check waits and keeps processing events.
        QTRY_VERIFY(!picker);
        QCOMPARE(child<QLabel>(&sheet, "iconSymbolName")->text(), QStringLiteral("Phosphor Icons"));

        // "Done" in the picker leaves the symbol.
        child<QPushButton>(&sheet, "iconChooseSymbol")->click();
        // The first picker is gone by now, so this is a new one, opened after the symbol has
        // changed.
        QVERIFY(sheet.symbolPicker());
        sheet.symbolPicker()->findChild<QPushButton*>(QStringLiteral("symbolPickerDone"))->click();
        QCOMPARE(printer_->iconSymbol(), expected);
        QVERIFY(!sheet.controller().showsSymbolPicker());
    }

    void doneWritesTheIconFilesAndCloses() {
        IconEditorSheet sheet(*printer_, writer_);
        sheet.open();
        // The spy must be attached before the click, since it records only what is emitted from
        // then on.
        QSignalSpy finished(&sheet, &QDialog::finished);
        child<QPushButton>(&sheet, "iconEditorDone")->click();
        QCOMPARE(writer_.written, QStringList{"P1"}); // even when nothing changed
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));

        // The app's writer: both files beside the queue's.
        IconEditorSheet real(*printer_, printerIconFileWriter());
        // The first sheet is finished but still exists, so two sheets refer to the same printer
        // here. This one differs only in its writer.
        real.open();
        real.findChild<QPushButton*>(QStringLiteral("iconEditorDone"))->click();
        // The id "P1" from init() is the base name of both files.
        const fs::path folder = brevanto::model::printerIconFolder();
        QVERIFY(fs::is_regular_file(folder / "P1.png"));
        QVERIFY(fs::is_regular_file(folder / "P1.icns"));
    }

    void thePrinterGoingClosesTheSheet() {
        // A plain pointer, because the printer has to be deleted while the sheet on it is still
        // alive.
        auto* gone = new PrinterSettings;
        IconEditorSheet sheet(*gone, writer_);
        sheet.open();
        QSignalSpy finished(&sheet, &QDialog::finished);
        delete gone;
        // No event loop runs between the delete and this check, so the sheet must finish during
        // the deletion itself. After that it may not use its printer reference, not even in its
        // destructor at the end of this test.
        QCOMPARE(finished.count(), 1);
    }

    // Compares nothing: the pictures are for looking at. The setters still run on every platform,
    // as only the saving depends on Xvfb.
    void screenshotsOfTheSheet() {
        IconEditorSheet sheet(*printer_, writer_);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        test::screenshot(&sheet, QStringLiteral("icon-editor-default"));
        printer_->setIconStyle(QStringLiteral("roundedSquare"));
        printer_->setIconGradient(true);
        printer_->setIconBackgroundColor({0.2f, 0.5f, 1});
        printer_->setIconGradientColor({0.4f, 0.1f, 0.8f});
        printer_->setIconColor({1, 1, 1});
        printer_->setIconShadow(true);
        printer_->setIconSymbol(QStringLiteral("tabler:printer"));
        printer_->setIconScale(90);
        // Lets pending updates and repaints happen before the sheet is grabbed.
        QApplication::processEvents();
        test::screenshot(&sheet, QStringLiteral("icon-editor-gradient"));
        // The template choice is still off, so this picture shows the image with the symbol and
        // style cards hidden.
        printer_->setIconImage(pngBytes(QColor(230, 120, 20)));
        QApplication::processEvents();
        test::screenshot(&sheet, QStringLiteral("icon-editor-image"));
    }
};

// Supplies main() with a QApplication and runs the private slots in the order they are declared,
// with init() before each test. The .moc file has to follow the class, because a Q_OBJECT class
// defined in a .cpp file needs it there.
QTEST_MAIN(IconEditorSheetTest)
#include "tst_IconEditorSheet.moc"
