// The Image section's widgets on a real page: which rows each command set
// gets, the dithering and barcode threshold controls, the colour-profile
// rows with a stand-in for the automatic profile search and profile folders
// of the test's own, imports through the rows, the colour-quality rows with
// their JSON, and the spot colour list. Under Xvfb it keeps screenshots of
// the section for a one-colour, an ESC/Label and an ESC/P Colour printer.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <fstream>

#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"
#include "BrevantoPrintUtility/printerpage/ImageSectionView.h"
#include "BrevantoPrintUtility/printerpage/OptionsSectionView.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileRows.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourQualityChoices.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourQualityRows.h"
#include "BrevantoPrintUtility/printerpage/colour/OptionPopup.h"
#include "BrevantoPrintUtility/printerpage/tests/PageTestSupport.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::pagetest;
using Type = PrinterSettings::ConnectionType;
using Dithering = PrinterSettings::Dithering;
using printing::EpsonProfiles::Problem;
namespace fs = std::filesystem;

namespace {

// The tests need these two installed profiles: the first is the RGB sample, accepted for ESC/Label
// and ESC/P Colour, and the second is the CMYK sample, accepted for ESC/P Colour alone.
const fs::path colordSRGB = "/usr/share/color/icc/colord/sRGB.icc";
const fs::path ghostscriptCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Returns true without writing a picture on platforms other than xcb, so the screenshot test
// passes there. On xcb, pending events are handled first so that the grab shows the finished
// layout, and a failed save returns false.
bool screenshot(QWidget* w, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    QApplication::processEvents();
    return w->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/printerpage-image-") + name + QStringLiteral(".png"));
}

// Creates missing parent folders and replaces an existing file. The stream is a temporary that
// closes at the end of its statement, so the bytes are written out before the caller lets a page
// read the folder.
void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A read that fails gives an empty string, the same result as an empty file.
std::string bytesOf(const fs::path& file) { return files::readFile(file).value_or(std::string()); }

// A page of one printer with a device, whose colour rows search the test's
// own profile folder and ask a stand-in for the automatic profile.
struct Page {
    PageHome home;
    test::TempDir systemProfiles;
    PrinterSettings* printer;
    std::expected<fs::path, Problem> automatic = std::unexpected(Problem::noMediaType);
    int searches = 0;
    // Declared last so that it is destroyed first: the page refers to the printer and the context
    // in home, and its search callback uses automatic and searches.
    std::unique_ptr<PrinterDetailsView> view;

    // Gives the printer a network device first, because a printer with an empty device URI gets no
    // Image section. setUp runs after these defaults and before open(), so it can override them
    // and the first page is already built from its values.
    explicit Page(const QString& language, std::function<void(PrinterSettings&)> setUp = {}) {
        printer = home.newPrinter(language + " Printer");
        printer->setLanguage(language);
        printer->setConnectionType(Type::Network);
        printer->setDeviceURI("192.168.1.50");
        if (setUp) setUp(*printer);
        open();
    }
    // A new page for the printer: its colour rows list the folders afresh.
    void open() {
        // Destroys the old page before the new one is built for the same printer. Pointers to its
        // section, rows or popups are dangling afterwards, so tests fetch them again after open().
        view.reset();
        PrinterPageServices services = home.services();
        // Replaces both folder lists, so the exact popup titles compared below come from files the
        // test wrote and not from profiles installed on the machine.
        services.colour.systemProfileFolders = std::vector<fs::path>{systemProfiles.path()};
        services.colour.epsonFolders = std::vector<fs::path>{};
        // Captures this, so a Page must stay where it was built. The wanted media and the folders
        // are ignored: the result is whatever automatic holds at the time of the call, even if the
        // printer's settings would suggest another.
        services.colour.bestProfile = [this](const printing::EpsonProfiles::Wanted&, const std::vector<fs::path>&) {
            ++searches;
            return automatic;
        };
        view = std::make_unique<PrinterDetailsView>(*printer, home.context, std::move(services));
        view->resize(860, 1400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->refresh();
    }
    // The cast is unchecked and relies on the view keeping an ImageSectionView under
    // SectionID::image.
    ImageSectionView* section() const { return static_cast<ImageSectionView*>(view->section(SectionID::image)); }
    template <class T = QWidget>
    T* find(const QString& name) const {
        return view->findChild<T*>(name);
    }
    // A widget that does not exist counts as not shown, so a negative check passes both for a
    // hidden row and for one that was never created. isVisibleTo looks at hidden parents up to the
    // view but not at scrolling, so a row below the visible part still counts as shown.
    bool shown(const QString& name) const {
        auto* w = find(name);
        return w && w->isVisibleTo(view.get());
    }
    // Lets the page redraw after a change.
    void settle() {
        // Queued events run first, so their effects are in place when refresh() reads the printer.
        // Tests that set a value directly on the printer call this before they look at the
        // widgets.
        QApplication::processEvents();
        view->refresh();
    }
    // The popup must exist, as the result of find is used without a check. Titles keep the menu's
    // order, which the list comparisons depend on.
    QStringList titles(const QString& popup) const {
        QStringList out;
        for (const auto& o : find<OptionPopup>(popup)->menuOptions()) out << o.title;
        return out;
    }
    // Picks an option by its visible title, as a user would, and fails when the popup is absent or
    // refuses the title. The page is settled afterwards, so callers can check the printer and the
    // rows at once.
    void choose(const QString& popup, const QString& title) {
        auto* p = find<OptionPopup>(popup);
        QVERIFY2(p, qPrintable(popup));
        QVERIFY2(p->choose(title), qPrintable(title));
        settle();
    }
    // Clicks the row's toggle rather than setting the printer, so the path from widget to setting
    // is tested too. A second call turns the setting back.
    void flip(const QString& row) {
        auto* r = find<CardToggleRow>(row);
        QVERIFY2(r, qPrintable(row));
        r->toggle()->click();
        settle();
    }
    // The stored text as it is. Tests use it where empty text must be told apart from JSON that
    // spells out default values, which quality() would not show.
    QString qualityJSON() const { return printer->colourQuality(); }
    printing::ColourQuality quality() const { return ColourQualityChoices::quality(printer->colourQuality()); }
};

// A colour quality with the members a case sets.
printing::ColourQuality made(const std::function<void(printing::ColourQuality&)>& set) {
    printing::ColourQuality q;
    set(q);
    return q;
}

} // namespace

// Each test builds its own Page with its own printer and folders, so the tests share no state and
// can run alone or in another order.
class ImageSectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theSectionNeedsAPrinterDevice();
    void oneColourRows();
    void searchNarrowsTheRows();
    void profileRowsOfBothColourCommandSets();
    void automaticProfileNoteAndBlackInk();
    void importingThroughTheRows();
    void rowsStartAfreshWhenTheyReappear();
    void escLabelQualityRows();
    void escpColourQualityRows();
    void spotColourList();
    void screenshots();
};

void ImageSectionTest::theSectionNeedsAPrinterDevice() {
    {
        Page page("ZPL", [](PrinterSettings& p) { p.setDeviceURI(""); });
        QVERIFY(!page.shown("imageSection"));
    }
    {
        // The URI is not empty here, so it is the PDF connection type that hides the section.
        Page page("ESC/Label", [](PrinterSettings& p) {
            p.setConnectionType(Type::PDF);
            p.setDeviceURI("PDF");
        });
        QVERIFY(!page.shown("imageSection"));
    }
    // The same made-up URI serves all five types, which shows that the section asks for some
    // device text and does not check its form against the connection type.
    for (Type type : {Type::RawToFile, Type::USB, Type::Bonjour, Type::Network, Type::Bluetooth}) {
        Page page("ZPL", [type](PrinterSettings& p) {
            p.setConnectionType(type);
            p.setDeviceURI("somewhere");
        });
        QVERIFY(page.shown("imageSection"));
        QCOMPARE(page.section()->accessibleName(), QString("Image"));
    }
}

void ImageSectionTest::oneColourRows() {
    Page page("ZPL");
    ImageSectionView* s = page.section();
    QCOMPARE(s->subtitle()->text(), QString("How pages are converted to black & white for this printer"));
    for (const char* row : {"ditheringRow", "barcodeAutoThresholdRow", "mirrorRow", "invertRow"})
        QVERIFY2(page.shown(row), row);
    // The threshold row is hidden while the automatic threshold is on, which is how a new printer
    // starts.
    QVERIFY(!page.shown("barcodeThresholdRow"));
    QVERIFY(!page.shown("colourProfileRow"));
    QVERIFY(!s->colourProfileRows());

    QCOMPARE(page.titles("ditheringPicker"), QStringList({"Threshold (no dithering)", "Floyd–Steinberg", "Atkinson",
                                                          "Jarvis-Judice-Ninke", "Ordered (Bayer)"}));
    QCOMPARE(s->ditheringPicker()->accessibleName(), QString("Dithering"));
    QCOMPARE(s->ditheringPicker()->currentText(), QString("Floyd–Steinberg"));
    page.choose("ditheringPicker", "Ordered (Bayer)");
    QCOMPARE(page.printer->ditherType(), Dithering::Bayer);
    // Taken after the dithering choice and compared near the end, so it covers the threshold,
    // mirror and invert edits in between.
    const quint8 param = page.printer->ditherParam();

    // Turning automatic off shows the slider with the stored value.
    page.printer->setBarcodeThreshold(77);
    QCOMPARE(s->automaticThresholdRow()->toggle()->accessibleName(), QString("Automatic barcode threshold"));
    page.flip("barcodeAutoThresholdRow");
    QVERIFY(!page.printer->barcodeAutoThreshold());
    QVERIFY(page.shown("barcodeThresholdRow"));
    QCOMPARE(s->thresholdSlider()->position(), 77.0);
    QCOMPARE(s->thresholdSlider()->valueLabel()->text(), QString("77"));
    QCOMPARE(s->thresholdSlider()->slider()->accessibleName(), QString("Barcode threshold"));
    QCOMPARE(s->thresholdSlider()->minimumLabel()->text(), QString("1"));
    QCOMPARE(s->thresholdSlider()->maximumLabel()->text(), QString("254"));
    s->thresholdSlider()->slider()->setFocus();
    // End moves a slider to its maximum, here 254, so the test reaches the upper limit through the
    // keyboard and sees that the value arrives in the printer.
    QTest::keyClick(s->thresholdSlider()->slider(), Qt::Key_End);
    page.settle();
    QCOMPARE(page.printer->barcodeThreshold(), qint64(254));
    QCOMPARE(s->thresholdSlider()->valueLabel()->text(), QString("254"));
    // Going back to automatic hides the slider but keeps the manual value: 254 is still stored and
    // would be shown if automatic were turned off again.
    page.flip("barcodeAutoThresholdRow");
    QVERIFY(!page.shown("barcodeThresholdRow"));
    QCOMPARE(page.printer->barcodeThreshold(), qint64(254));

    page.flip("mirrorRow");
    page.flip("invertRow");
    QVERIFY(page.printer->mirror());
    QVERIFY(page.printer->invert());
    QCOMPARE(page.printer->ditherParam(), param); // not the section's to edit

    // EPL inverts but does not mirror; a command set nobody knows gets both.
    page.printer->setLanguage("EPL");
    page.settle();
    QVERIFY(!page.shown("mirrorRow"));
    QVERIFY(page.shown("invertRow"));
    // An empty language stands for the unknown command set.
    page.printer->setLanguage("");
    page.settle();
    QVERIFY(page.shown("mirrorRow") && page.shown("invertRow") && page.shown("ditheringRow"));
}

void ImageSectionTest::searchNarrowsTheRows() {
    Page page("ZPL");
    // The search acts on each typed key without a settle(). Typing adds to what is in the field,
    // so the field is cleared before each new term.
    QTest::keyClicks(page.view->searchField(), "mirror");
    QVERIFY(page.shown("imageSection"));
    QVERIFY(page.shown("mirrorRow"));
    QVERIFY(!page.shown("ditheringRow"));
    QVERIFY(!page.shown("invertRow"));
    page.view->searchField()->clear();
    // A term can match the section without matching one of its rows: "ink" leaves the header
    // visible while all four rows of this printer are hidden.
    QTest::keyClicks(page.view->searchField(), "ink");
    QVERIFY(page.shown("imageSection"));
    for (const char* row : {"ditheringRow", "barcodeAutoThresholdRow", "mirrorRow", "invertRow"})
        QVERIFY2(!page.shown(row), row);
    page.view->searchField()->clear();
    // A match on the section's own title brings its rows back, although none of the four row names
    // contains the word.
    QTest::keyClicks(page.view->searchField(), "image");
    for (const char* row : {"ditheringRow", "barcodeAutoThresholdRow", "mirrorRow", "invertRow"})
        QVERIFY2(page.shown(row), row);
    page.view->searchField()->clear();
    // The word belongs to a print quality choice that ESC/P Colour gets, so for a ZPL printer it
    // hides the whole section.
    QTest::keyClicks(page.view->searchField(), "banding");
    QVERIFY(!page.shown("imageSection"));

    // No settle() is needed after this change, because typing the next term updates the page. The
    // section still matches "mirror" for EPL although that command set has no mirror row.
    page.printer->setLanguage("EPL");
    page.view->searchField()->clear();
    QTest::keyClicks(page.view->searchField(), "mirror");
    QVERIFY(page.shown("imageSection")); // its header, without rows
    QVERIFY(!page.shown("mirrorRow"));
}

void ImageSectionTest::profileRowsOfBothColourCommandSets() {
    {
        Page page("ESC/P Colour");
        ImageSectionView* s = page.section();
        QCOMPARE(s->subtitle()->text(), QString("How colours are matched for this printer"));
        QVERIFY(page.shown("colourProfileRow") && page.shown("colourQualityRow"));
        QVERIFY(!page.shown("ditheringRow") && !page.shown("barcodeAutoThresholdRow"));
        QVERIFY(page.shown("mirrorRow"));
        QVERIFY(!page.shown("invertRow"));
        ColourProfileRows* rows = s->colourProfileRows();
        QVERIFY(rows);
        QCOMPARE(rows->profilePopup()->currentText(), QString("None (the printer matches colours)"));
        QCOMPARE(rows->profilePopup()->accessibleName(), QString("Colour Profile"));
        QVERIFY(!page.titles("colourProfilePicker").contains("Automatic (Epson’s profile for the media)"));
        QVERIFY(!page.shown("blackInkRow"));
        QVERIFY(!page.shown("renderingIntentRow"));
        QVERIFY(rows->explanationLabel()->text().startsWith("Use an RGB or CMYK ICC profile"));

        // A stored automatic choice stays visible where it is not offered.
        page.printer->setColourProfile("auto");
        // With "auto" stored a profile is in use, so the rows that depend on one appear: black
        // ink, the note and the rendering intent. With None chosen, above, they were hidden.
        page.settle();
        QVERIFY(page.titles("colourProfilePicker").contains("Automatic (Epson’s profile for the media)"));
        QCOMPARE(rows->profilePopup()->currentText(), QString("Automatic (Epson’s profile for the media)"));
        QVERIFY(page.shown("blackInkRow"));
        QVERIFY(page.shown("automaticProfileNote"));
        QVERIFY(page.shown("renderingIntentRow"));
    }
    {
        // The stored path lies in no listed folder, so the popup adds an entry for it from the
        // file's name without its extension: "/gone/Brand.icc" becomes "Brand — missing".
        Page page("ESC/Label", [](PrinterSettings& p) { p.setColourProfile("/gone/Brand.icc"); });
        // The profile folder belongs to the Page, so files can be added only once the Page exists.
        // That is why the page has to be opened a second time.
        put(page.systemProfiles.path() / "Label Gloss.icc", bytesOf(colordSRGB));
        put(page.systemProfiles.path() / "Press.icc", bytesOf(ghostscriptCMYK));
        page.open(); // the rows list the folders when they appear
        ColourProfileRows* rows = page.section()->colourProfileRows();
        QVERIFY(rows->explanationLabel()->text().contains("CMYK profiles can’t be used"));
        // "Press" is absent because it is a CMYK profile and this command set takes RGB only. The
        // missing entry comes last.
        QCOMPARE(page.titles("colourProfilePicker"),
                 QStringList({"None (the printer matches colours)", "Automatic (Epson’s profile for the media)",
                              "Label Gloss", "Brand — missing"}));
        QCOMPARE(rows->profilePopup()->currentText(), QString("Brand — missing"));
        QVERIFY(page.shown("renderingIntentRow"));
        QCOMPARE(page.titles("renderingIntentPicker"),
                 QStringList({"Perceptual (photos)", "Relative Colorimetric (brand colours)", "Saturation (graphics)",
                              "Absolute Colorimetric (proofing)"}));
        QCOMPARE(rows->intentPopup()->accessibleName(), QString("Rendering Intent"));
        page.choose("renderingIntentPicker", "Saturation (graphics)");
        QCOMPARE(page.printer->colourIntent(), QString("Saturation"));
        page.choose("colourProfilePicker", "Label Gloss");
        QCOMPARE(page.printer->colourProfile(), QString::fromStdString((page.systemProfiles.path() / "Label Gloss.icc").string()));
        // The missing entry exists only as long as it is the stored choice. After another profile
        // is chosen there is no way back to it in the list.
        QVERIFY(!page.titles("colourProfilePicker").contains("Brand — missing"));
        // None is stored as empty text. It hides the rendering intent but does not reset it, so
        // "Saturation" applies again when a profile is next chosen.
        page.choose("colourProfilePicker", "None (the printer matches colours)");
        QCOMPARE(page.printer->colourProfile(), QString());
        QVERIFY(!page.shown("renderingIntentRow"));
        QCOMPARE(page.printer->colourIntent(), QString("Saturation"));

        // Switched to ESC/P Colour the list is read again with CMYK allowed.
        page.printer->setLanguage("ESC/P Colour");
        page.settle();
        QVERIFY(page.titles("colourProfilePicker").contains("Press"));
        QVERIFY(!page.titles("colourProfilePicker").contains("Automatic (Epson’s profile for the media)"));
        page.choose("colourProfilePicker", "Press");
        // The file is still in its folder, but a CMYK profile is not listed for ESC/Label. The
        // stored choice is therefore kept and shown as missing instead of being dropped.
        page.printer->setLanguage("ESC/Label");
        page.settle();
        QCOMPARE(page.section()->colourProfileRows()->profilePopup()->currentText(), QString("Press — missing"));
    }
}

void ImageSectionTest::automaticProfileNoteAndBlackInk() {
    Page page("ESC/Label", [](PrinterSettings& p) {
        p.setModel("CW-C4000e");
        p.setColourQuality(ColourQualityChoices::json(made([&](auto& q) { q.mediaType = "G1"; q.speed = "150"; })));
    });
    QVERIFY(!page.shown("blackInkRow"));
    page.choose("colourProfilePicker", "Automatic (Epson’s profile for the media)");
    QCOMPARE(page.printer->colourProfile(), QString("auto"));
    ColourProfileRows* rows = page.section()->colourProfileRows();
    QVERIFY(page.shown("blackInkRow"));
    QCOMPARE(rows->blackInkPopup()->accessibleName(), QString("Black Ink"));
    QCOMPARE(page.titles("blackInkPicker"), QStringList({"Not set", "Gloss black (BK)", "Matte black (MK)"}));
    QCOMPARE(rows->noteLabel()->text(),
             QString("Choose the Media Type below. Jobs won’t print until a profile can be chosen."));

    page.automatic = std::unexpected(Problem::chooseInk);
    // The model is changed so that the printer differs from the last search and the new answer is
    // fetched. Without a change the note would keep its old text.
    page.printer->setModel("CW-C4000");
    page.settle();
    QCOMPARE(rows->noteLabel()->text(),
             QString("Choose the Black Ink. Jobs won’t print until a profile can be chosen."));
    page.automatic = fs::path("/x/Glossy_Paper C4000 (150) BK.icc");
    // The choice itself triggers the search, so automatic is set on the line before. Only the
    // black ink is replaced in the stored quality: the media type G1 and the speed 150 must
    // survive.
    page.choose("blackInkPicker", "Gloss black (BK)");
    QCOMPARE(page.quality().blackInk, std::string("BK"));
    QCOMPARE(page.quality().mediaType, std::string("G1"));
    QCOMPARE(page.quality().speed, std::string("150"));
    // The note shows the file's name without folder and extension. The path need not exist, since
    // the rows only display it.
    QCOMPARE(rows->noteLabel()->text(), QString("Using Glossy_Paper C4000 (150) BK"));
    page.automatic = std::unexpected(Problem::noneInstalled);
    page.printer->setColourQuality(ColourQualityChoices::json(made([&](auto& q) { q.mediaType = "P1"; q.blackInk = "BK"; })));
    page.settle();
    QCOMPARE(rows->noteLabel()->text(), QString("No Epson profile for this printer and media is installed. Add it "
                                                "with Add Profile…. Jobs won’t print until then."));

    // An unchanged printer asks no new search on a redraw.
    const int searches = page.searches;
    page.view->refresh();
    page.view->refresh();
    QCOMPARE(page.searches, searches);

    page.choose("blackInkPicker", "Not set");
    // Builds a quality that has only the black ink set. Taking that ink away leaves nothing but
    // defaults, which must be stored as empty text and not as JSON.
    page.printer->setColourQuality(ColourProfileChoices::withBlackInk("", "MK"));
    page.settle();
    page.choose("blackInkPicker", "Not set");
    QCOMPARE(page.printer->colourQuality(), QString());
}

void ImageSectionTest::importingThroughTheRows() {
    Page page("ESC/Label");
    const fs::path folder = page.home.store.directory() / "ColorProfiles";
    ColourProfileRows* rows = page.section()->colourProfileRows();
    QCOMPARE(rows->addButton()->accessibleName(), QString("Add Profile…"));
    QTest::mouseClick(rows->addButton(), Qt::LeftButton);
    // The dialog does not block the test: the click returns and the test then waits for
    // openDialog(). The same accessor gives null once the dialog has closed.
    QTRY_VERIFY(rows->openDialog());
    QFileDialog* dialog = rows->openDialog();
    QCOMPARE(dialog->nameFilters().size(), 1);
    QVERIFY(dialog->nameFilters().front().endsWith("(*.icc *.ICC *.icm *.ICM)"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->reject(); // cancelling changes nothing
    QTRY_VERIFY(!rows->openDialog());
    QVERIFY(!rows->problem());

    // A CMYK profile is refused where only RGB is allowed.
    rows->importChosen(QString::fromStdString(ghostscriptCMYK.string()));
    page.settle();
    QCOMPARE(rows->problemLabel()->text(),
             QString("That file isn’t an RGB ICC profile, so it can’t be used with this printer."));
    QVERIFY(page.shown("colourProfileProblem"));
    // A refused file must leave nothing behind in the profile folder, otherwise it could turn up
    // in a later listing.
    QVERIFY(!fs::exists(folder / ghostscriptCMYK.filename()));
    // Cancelling the dialog keeps the problem.
    rows->addProfile();
    QTRY_VERIFY(rows->openDialog());
    rows->openDialog()->reject();
    QTRY_VERIFY(!rows->openDialog());
    QVERIFY(rows->problem());

    // A valid profile with None chosen: copied, listed and chosen.
    rows->importChosen(QString::fromStdString(colordSRGB.string()));
    page.settle();
    const QString copy = QString::fromStdString((folder / "sRGB.icc").string());
    // The printer stores the path of the copy in the store's folder and not that of the chosen
    // file, so the original can be moved or deleted afterwards.
    QCOMPARE(page.printer->colourProfile(), copy);
    QVERIFY(!rows->problem());
    QVERIFY(!page.shown("colourProfileProblem"));
    QCOMPARE(rows->profilePopup()->currentText(), QString("sRGB"));
    QCOMPARE(bytesOf(folder / "sRGB.icc"), bytesOf(colordSRGB));

    // With the automatic choice active it stays, and the note is asked again.
    page.printer->setColourProfile("auto");
    page.settle();
    const int searches = page.searches;
    test::TempDir elsewhere;
    put(elsewhere.path() / "Matte.icm", bytesOf(colordSRGB));
    rows->importChosen(QString::fromStdString((elsewhere.path() / "Matte.icm").string()));
    page.settle();
    QCOMPARE(page.printer->colourProfile(), QString("auto"));
    QVERIFY(page.titles("colourProfilePicker").contains("Matte"));
    // Only an increase is required, because the number of searches an import causes is not fixed
    // by this test.
    QVERIFY(page.searches > searches);

    // ESC/P Colour takes the CMYK profile; its problem text names CMYK.
    page.printer->setLanguage("ESC/P Colour");
    // The automatic choice is cleared first, because an import leaves it in place and the CMYK
    // profile would then be listed but not chosen.
    page.printer->setColourProfile("");
    page.settle();
    // Fetched again after the change of command set, since the section can replace its row objects
    // when the set of rows changes.
    rows = page.section()->colourProfileRows();
    rows->importChosen("/nonexistent.icc");
    page.settle();
    QCOMPARE(rows->problemLabel()->text(), QString("That file isn’t an RGB or CMYK ICC profile."));
    rows->importChosen(QString::fromStdString(ghostscriptCMYK.string()));
    page.settle();
    QCOMPARE(page.printer->colourProfile(), QString::fromStdString((folder / "default_cmyk.icc").string()));
    QVERIFY(!rows->problem());
}

void ImageSectionTest::rowsStartAfreshWhenTheyReappear() {
    Page page("ESC/Label");
    ColourProfileRows* rows = page.section()->colourProfileRows();
    rows->importChosen("/nonexistent.icc");
    QVERIFY(rows->problem());
    // The term matches the quality row but not the profile row, so the section drops the whole
    // profile group. The rows pointer from above must not be used after this, and the problem goes
    // away with the object that held it.
    QTest::keyClicks(page.view->searchField(), "quality");
    page.settle();
    QVERIFY(!page.shown("colourProfileRow"));
    QVERIFY(page.shown("colourQualityRow"));
    QVERIFY(!page.section()->colourProfileRows());
    page.view->searchField()->clear();
    page.settle();
    QVERIFY(page.section()->colourProfileRows());
    QVERIFY(!page.section()->colourProfileRows()->problem());
    QVERIFY(!page.shown("colourProfileProblem"));

    // A one-colour command set lets both groups go.
    page.printer->setLanguage("ZPL");
    page.settle();
    QVERIFY(!page.section()->colourProfileRows());
    QVERIFY(!page.section()->colourQualityRows());
    QVERIFY(page.shown("ditheringRow"));
}

void ImageSectionTest::escLabelQualityRows() {
    // This model gets neither a print quality nor a print direction row. The switch to another
    // model further down makes both appear.
    Page page("ESC/Label", [](PrinterSettings& p) { p.setModel("CW-C4000"); });
    for (const char* row : {"mediaTypeRow", "colourCorrectionRow", "printSpeedRow", "spotColourListRow",
                            "preferQualityRow", "edgeCorrectionRow", "sharpEdgesRow"})
        QVERIFY2(page.shown(row), row);
    for (const char* row : {"printQualityRow", "printDirectionRow", "colourAdjustmentsRow", "correctionOffNote",
                            "rasterQualityRow", "borderlessRow"})
        QVERIFY2(!page.shown(row), row);
    QCOMPARE(page.find<OptionPopup>("mediaTypePicker")->accessibleName(), QString("Media Type"));
    QCOMPARE(page.titles("printSpeedPicker"), QStringList({"Printer’s setting", "300 mm/s", "150 mm/s"}));

    // Thicken edges: all fifteen keys, then back to the empty text.
    page.flip("edgeCorrectionRow");
    QVERIFY(page.qualityJSON().startsWith(R"({"blackInk":"","borderless":false,)"));
    QVERIFY(page.quality().edgeCorrection);
    // The thicken edges setting was the only difference from the defaults, so turning it off
    // stores empty text again and not a full set of default keys.
    page.flip("edgeCorrectionRow");
    QCOMPARE(page.qualityJSON(), QString());

    page.printer->setModel("CW-C6500A");
    page.settle();
    QVERIFY(page.shown("printQualityRow") && page.shown("printDirectionRow"));
    page.choose("mediaTypePicker", "Glossy paper");
    QCOMPARE(page.quality().mediaType, std::string("G1"));
    QCOMPARE(page.titles("printQualityPicker"), QStringList({"Printer’s setting", "Normal", "Quality", "Max quality"}));
    // The popup has no entry of its own for this code and shows the printer's setting, yet the
    // stored code stays until the user picks something.
    page.printer->setColourQuality(ColourQualityChoices::json(made([&](auto& q) { q.mediaType = "G1"; q.printQuality = "D"; })));
    page.settle();
    QCOMPARE(page.find<OptionPopup>("printQualityPicker")->currentText(), QString("Printer’s setting"));
    QCOMPARE(page.quality().printQuality, std::string("D")); // reading changes nothing
    page.choose("printDirectionPicker", "One direction (sharper, slower)");
    QCOMPARE(page.quality().direction, std::string("U"));

    // Colour correction and its steppers, which stop at ±25.
    page.choose("colourCorrectionPicker", "Epson vivid colour");
    QVERIFY(page.shown("colourAdjustmentsRow"));
    auto* brightness = page.find<QSpinBox>("brightnessStepper");
    QCOMPARE(brightness->accessibleName(), QString("Brightness"));
    // The spin box limits the value to its own range, so 40 ends as 25 and, below, -30 ends as
    // -25. Only the limited value reaches the stored quality.
    brightness->setValue(40);
    page.settle();
    QCOMPARE(page.quality().brightness, std::int64_t(25));
    page.find<QSpinBox>("contrastStepper")->setValue(-30);
    page.settle();
    QCOMPARE(page.quality().contrast, std::int64_t(-25));
    QCOMPARE(page.quality().correction, std::string("V"));
    page.choose("colourCorrectionPicker", "None");
    QVERIFY(!page.shown("colourAdjustmentsRow"));
    // With a profile active the colour correction row gives way to a note, whatever correction is
    // stored.
    page.printer->setColourProfile("auto");
    page.settle();
    QVERIFY(page.shown("correctionOffNote"));
    QVERIFY(!page.shown("colourCorrectionRow"));

    // Switching to ESC/P Colour keeps what only ESC/Label edits.
    page.printer->setLanguage("ESC/P Colour");
    page.settle();
    QVERIFY(!page.shown("mediaTypeRow"));
    QCOMPARE(page.quality().mediaType, std::string("G1"));
}

void ImageSectionTest::escpColourQualityRows() {
    Page page("ESC/P Colour", [](PrinterSettings& p) {
        // This resolution is none of the offered ones, and the popup then shows the Speed entry.
        p.setResolution({203, 203});
        p.setEdgeSensing("Gap");
    });
    QVERIFY(page.shown("rasterQualityRow") && page.shown("borderlessRow") && page.shown("sharpEdgesRow"));
    QVERIFY(!page.shown("mediaTypeRow") && !page.shown("spotColourListRow"));
    auto* quality = page.find<OptionPopup>("rasterQualityPicker");
    QCOMPARE(quality->accessibleName(), QString("Print Quality"));
    QCOMPARE(quality->currentText(), QString("Speed (360 × 360 dpi)"));
    // One choice writes two settings: the resolution on the printer and lessBanding in the quality
    // JSON. Both 720 × 360 entries share a resolution, so lessBanding alone tells them apart when
    // the popup reads the settings back.
    page.choose("rasterQualityPicker", "Quality, less banding (720 × 360 dpi)");
    QCOMPARE(page.printer->resolution(), (QList<qint64>{720, 360}));
    QVERIFY(page.quality().lessBanding);
    QCOMPARE(quality->currentText(), QString("Quality, less banding (720 × 360 dpi)"));
    page.choose("rasterQualityPicker", "Quality (720 × 360 dpi)");
    QVERIFY(!page.quality().lessBanding);
    page.choose("rasterQualityPicker", "Speed (360 × 360 dpi)");
    QCOMPARE(page.printer->resolution(), (QList<qint64>{360, 360}));

    page.flip("borderlessRow");
    QVERIFY(page.quality().borderless);
    // The advice needs both conditions: borderless printing on and an edge sensing other than
    // black marks. Changing the sensing below removes it while borderless stays on.
    QVERIFY(page.shown("blackMarkAdvice"));
    page.printer->setEdgeSensing("BlackMark");
    page.settle();
    QVERIFY(!page.shown("blackMarkAdvice"));
    page.flip("sharpEdgesRow");
    QVERIFY(page.quality().sharpEdges);
}

void ImageSectionTest::spotColourList() {
    Page page("ESC/Label");
    test::TempDir source;
    // The sizes sit on either side of the limit: 1,999,999 bytes are accepted, while 2,000,000 and
    // zero are refused. The accepted file is one letter repeated, so the content is not checked
    // here.
    put(source.path() / "Brand Colours With A Long Name.ucl", std::string(1'999'999, 's'));
    put(source.path() / "big.ucl", std::string(2'000'000, 's'));
    put(source.path() / "empty.ucl", "");
    ColourQualityRows* rows = page.section()->colourQualityRows();
    QCOMPARE(page.find<ElidedLabel>("spotColourListName")->text(), QString("None"));
    QVERIFY(!page.shown("removeSpotColourListButton"));

    QTest::mouseClick(page.find<QPushButton>("chooseSpotColourListButton"), Qt::LeftButton);
    QTRY_VERIFY(rows->openDialog());
    QVERIFY(rows->openDialog()->nameFilters().front().endsWith("(*.ucl *.UCL)"));
    rows->openDialog()->reject();
    QTRY_VERIFY(!rows->openDialog());

    for (const char* refused : {"big.ucl", "empty.ucl"}) {
        rows->useSpotColourList(QString::fromStdString((source.path() / refused).string()));
        page.settle();
        QCOMPARE(page.find<QLabel>("spotColourListProblem")->text(), QString("That file couldn’t be used."));
        QVERIFY(page.shown("spotColourListProblem"));
        // A refused file leaves the stored quality untouched, here still the empty text.
        QCOMPARE(page.qualityJSON(), QString());
    }
    rows->useSpotColourList(QString::fromStdString((source.path() / "Brand Colours With A Long Name.ucl").string()));
    page.settle();
    const fs::path copy = page.home.store.directory() / "SpotColours" / "Brand Colours With A Long Name.ucl";
    QCOMPARE(page.quality().spotColourList, copy.string());
    QCOMPARE(fs::file_size(copy), std::uintmax_t(1'999'999));
    QVERIFY(!page.shown("spotColourListProblem"));
    QCOMPARE(page.find<ElidedLabel>("spotColourListName")->text(), QString("Brand Colours With A Long Name.ucl"));
    QVERIFY(!page.shown("spotWithProfileWarning"));
    // The warning depends on the list and the profile together: the list alone, checked just
    // above, does not show it.
    page.printer->setColourProfile("auto");
    page.settle();
    QVERIFY(page.shown("spotWithProfileWarning"));

    QTest::mouseClick(page.find<QPushButton>("removeSpotColourListButton"), Qt::LeftButton);
    page.settle();
    QCOMPARE(page.quality().spotColourList, std::string());
    // Removing the list clears only the printer's setting. The copied file stays in the store's
    // folder.
    QVERIFY(fs::exists(copy));
    QCOMPARE(page.find<ElidedLabel>("spotColourListName")->text(), QString("None"));
    QVERIFY(!page.shown("removeSpotColourListButton"));
}

void ImageSectionTest::screenshots() {
    const auto shoot = [](Page& page, const QString& name) {
        // Scrolls the section into view before the page settles, so that the grab is taken from
        // its final position.
        page.view->form()->ensureWidgetVisible(page.section());
        page.settle();
        QVERIFY(screenshot(page.section(), name));
    };
    {
        // The automatic threshold is off so that the slider row appears in the picture.
        Page page("ZPL", [](PrinterSettings& p) { p.setBarcodeAutoThreshold(false); });
        shoot(page, "zpl");
    }
    {
        Page page("ESC/Label", [](PrinterSettings& p) {
            p.setModel("CW-C6500A");
            p.setColourProfile("auto");
            p.setColourQuality(ColourQualityChoices::json(made([&](auto& q) { q.mediaType = "M1"; q.correction = "N"; q.speed = "300"; })));
        });
        // The first page has already searched and got the default problem. The answer is set here,
        // and the quality is then stored again with a black ink added, so that the printer has
        // changed and the note shows the profile.
        page.automatic = fs::path("/x/Matte_Paper CW-C6500 (300).icc");
        page.printer->setColourQuality(
            ColourQualityChoices::json(made([&](auto& q) { q.mediaType = "M1"; q.correction = "N"; q.speed = "300"; q.blackInk = "MK"; })));
        page.settle();
        shoot(page, "esc-label");
    }
    {
        Page page("ESC/P Colour", [](PrinterSettings& p) {
            p.setResolution({720, 360});
            p.setColourQuality(ColourQualityChoices::json(made([&](auto& q) { q.borderless = true; q.lessBanding = true; })));
        });
        put(page.systemProfiles.path() / "Label Gloss.icc", bytesOf(colordSRGB));
        page.printer->setColourProfile(QString::fromStdString((page.systemProfiles.path() / "Label Gloss.icc").string()));
        // The profile was written and chosen after the first page had listed the folder, so a new
        // page is needed to show it by name.
        page.open();
        shoot(page, "escp-colour");
    }
}

// Creates the QApplication that the widgets need before running the private slots as tests.
QTEST_MAIN(ImageSectionTest)
#include "tst_ImageSection.moc"
