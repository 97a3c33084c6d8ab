// No label of the app's windows cuts off its text, in any interface language
// and at the scale the test runs at (offscreen at 100 %; under Xvfb at 100 %
// and 200 %, one language group per run): one line, lines broken at the
// label's width, rich and selectable text, elided text (ClippedTexts.h says
// how). First the check itself, on a label of each kind: whole with the room
// the app gives it, and found out when it is a few pixels short of its text
// or has lost the room for the marks above capitals.
#include <QBoxLayout>
#include <QLabel>
#include <QTextFrame>
#include <QtTest>

#include "BrevantoPrintUtility/app/TextRoom.h"
#include "BrevantoPrintUtility/app/program/tests/ClippedTexts.h"
#include "BrevantoPrintUtility/app/program/tests/WindowWalk.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"
#include "BrevantoPrintUtility/mainwindow/tests/ViewTestSupport.h"

using namespace brevanto::utility;
using namespace brevanto::utility::test;

namespace {

QString code(const brevanto::localisation::AppLanguage& language) {
    return QString::fromUtf8(language.rawValue().data(), qsizetype(language.rawValue().size()));
}

// The scale as a screenshot's name shows it: "100", "200".
QString percent(QWidget* w) { return QString::number(qRound(w->devicePixelRatioF() * 100)); }

enum class Fault { none, short_, noRoom };

brevanto::localisation::AppLanguage languageOf(const QString& tag) {
    for (const auto& language : brevanto::localisation::AppLanguage::allCases())
        if (code(language) == tag) return language;
    return brevanto::localisation::AppLanguage::english;
}

// Capitals with marks above, letters with tails below, Cyrillic.
const char* const marks = "ÉTIQUETTES GERÄT ЁЙ Åpfel gjpq";
const char* const longMarks = "ÉTIQUETTES GERÄT ЁЙ Åpfel gjpq: Étiquettes à Ölbach, Ängelholm und Çankaya, "
                              "jeweils mit Überlänge, damit der Text in mehrere Zeilen bricht.";

} // namespace

Q_DECLARE_METATYPE(Fault)

class TextCutOffTest : public WindowWalk {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { openWindows(); }
    void cleanupTestCase() { closeWindows(); }

    void everyKindOfLabelIsChecked_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Fault>("fault");
        for (const QString kind : {"one line", "wrapped", "selectable", "selectable, wrapped", "selectable once shown", "rich text", "link", "elided"}) {
            QTest::newRow(qPrintable(kind + QStringLiteral(", whole"))) << kind << Fault::none;
            QTest::newRow(qPrintable(kind + QStringLiteral(", short of its text"))) << kind << Fault::short_;
            if (kind != QLatin1String("elided"))
                QTest::newRow(qPrintable(kind + QStringLiteral(", without the room for marks"))) << kind << Fault::noRoom;
        }
    }
    void everyKindOfLabelIsChecked() {
        QFETCH(QString, kind);
        QFETCH(Fault, fault);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QWidget* shown = nullptr;
        QLabel* label = nullptr;
        if (kind == QLatin1String("elided")) {
            auto* elided = new ElidedLabel(QString::fromUtf8(longMarks), Qt::ElideRight);
            elided->setFixedWidth(160);
            shown = elided;
        } else {
            const bool wrapped = kind.contains(QLatin1String("wrapped"));
            label = new QLabel(QString::fromUtf8(wrapped ? longMarks : marks));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(wrapped);
            if (wrapped) label->setFixedWidth(220);
            if (kind.startsWith(QLatin1String("selectable")) && !kind.endsWith(QLatin1String("shown")))
                label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            if (kind == QLatin1String("rich text")) {
                label->setTextFormat(Qt::RichText);
                label->setText(QString::fromUtf8("<b>ÉTIQUETTES</b> GERÄT <i>ЁЙ gjpq</i>"));
            }
            if (kind == QLatin1String("link")) {
                label->setTextFormat(Qt::RichText);
                label->setText(QString::fromUtf8("<a href=\"https://example.com/\">Étiquettes GERÄT gjpq</a>"));
                label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            }
            shown = label;
        }
        shown->setObjectName(QStringLiteral("probe"));
        column->addWidget(shown);
        column->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (kind.endsWith(QLatin1String("shown"))) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QCoreApplication::processEvents(); // the room moves into a document once the label has one
        const bool throughDocument = label && labelDocument(label);
        QCOMPARE(throughDocument, label && (kind.startsWith(QLatin1String("selectable")) || kind == QLatin1String("rich text") ||
                                            kind == QLatin1String("link")));

        const InkRoom room = inkRoom(shown->font());
        switch (fault) {
        case Fault::none:
            QVERIFY(screenshot(&window, QStringLiteral("cutoff-label-%1-%2")
                                            .arg(QString(kind).remove(QLatin1Char(',')).replace(QLatin1Char(' '), QLatin1Char('-')),
                                                 percent(&window))));
            break;
        case Fault::short_:
            // A few pixels short of one line: "labels fixed at 12 px high".
            shown->setFixedHeight(QFontMetrics(shown->font()).height() - 3);
            break;
        case Fault::noRoom:
            if (room.above == 0) QSKIP("this face draws its marks inside its ascent");
            if (throughDocument) {
                // Unseen by the app's filter, as if it had never come, once
                // the label has laid its text out.
                label->grab();
                QTextDocument* doc = labelDocument(label);
                QTextFrameFormat format = doc->rootFrame()->frameFormat();
                format.setMargin(0);
                const QSignalBlocker quiet(doc);
                doc->rootFrame()->setFrameFormat(format);
            } else {
                // Its text's own height, as QFontMetrics gives it.
                label->setFixedHeight(label->height() - room.above - room.below);
                label->setContentsMargins(0, 0, 0, 0);
            }
            break;
        }
        const QStringList found = clippedTexts(&window);
        for (const QString& f : found) qInfo().noquote() << f;
        if (fault == Fault::none) {
            QVERIFY2(found.isEmpty(), "the label cuts off its text (listed above)");
        } else {
            QCOMPARE(found.size(), 1);
            QVERIFY(found[0].startsWith(QStringLiteral("probe “")));
        }
    }

    void noTextIsCutOff_data() {
        QTest::addColumn<QString>("language");
        for (const AppLanguage& language : AppLanguage::allCases())
            if (language != AppLanguage::system) QTest::newRow(qPrintable(code(language))) << code(language);
    }
    // In the language of the row no label of any window or sheet cuts off its
    // text: the marks above capitals ("GERÄT", "ÉTIQUETTES", "ЁЙ"), the tails
    // below the line and the last lines of a wrapped text keep their rows of
    // ink.
    void noTextIsCutOff() {
        QFETCH(QString, language);
        QStringList found;
        switchTo(languageOf(language));
        walkEveryWindow([&](QWidget* window, const QString& what) {
            for (const QString& t : clippedTexts(window)) found << what + QStringLiteral(": ") + t;
        });
        found.removeDuplicates();
        for (const QString& f : found) qInfo().noquote() << language << "cut off:" << f;
        QVERIFY2(found.isEmpty(), "texts cut off (listed above)");
    }

    // Under Xvfb: the windows with selectable, wrapped and rich text in
    // English, German and French, at the scale of the run.
    void screenshotsOfSelectableAndWrappedText() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("screenshots are kept under Xvfb");
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::german, AppLanguage::french}) {
            switchTo(language);
            for (const QString& id : {Scenes::settings, Scenes::about, Scenes::help}) scenes_->openWindow(id);
            const QString prefix = QStringLiteral("cutoff-%1-%2-").arg(code(language), percent(mainWindow()));
            for (const QString& topic : {HelpRouter::shortcutsTopic, QStringLiteral("folders")}) {
                HelpRouter::shared().setTopic(topic);
                QTest::qWait(50);
                QVERIFY(screenshot(scenes_->existing(Scenes::help), prefix + QStringLiteral("help-") + topic));
            }
            HelpRouter::shared().setTopic(HelpRouter::startTopic);
            QVERIFY(screenshot(scenes_->existing(Scenes::about), prefix + QStringLiteral("about")));
            showPrinterPage();
            SetupAssistantSheet* sheet = openSetup();
            QVERIFY(sheet);
            QTest::qWait(100);
            QVERIFY(screenshot(sheet, prefix + QStringLiteral("setup")));
            sheet->cancelButton()->click();
            QTRY_VERIFY(!content()->setupSheet());
        }
        switchTo(AppLanguage::english);
    }
};

QTEST_MAIN(TextCutOffTest)
#include "tst_TextCutOff.moc"
