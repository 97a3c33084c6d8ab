// The Help window on the router and its search, and the About window
// (offscreen, and under Xvfb where both are kept as screenshots).
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest>

#include "BrevantoPrintUtility/app/HelpRouter.h"
#include "BrevantoPrintUtility/settings/tests/SettingsTestSupport.h"
#include "BrevantoPrintUtility/settings/AboutWindow.h"
#include "BrevantoPrintUtility/settings/BundleInfo.h"
#include "BrevantoPrintUtility/settings/HelpTopics.h"
#include "BrevantoPrintUtility/settings/HelpWindow.h"
#include "BrevantoLocalisation/Translator.h"

using namespace brevanto::utility;

namespace {

QStringList rows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

QStringList texts(QWidget* in, const char* name) {
    QStringList out;
    for (auto* l : in->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
    return out;
}

} // namespace

class HelpAndAboutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;

private Q_SLOTS:
    void initTestCase() {
        home_ = std::make_unique<test::AppTestHome>();
        test::resetTranslator();
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    // The least size of the window, in every topic and in English and
    // German, fits a 1024 × 700 screen at 200 % (512 × 350, less a title
    // bar): there the topics and the text scroll within the window, and no
    // line runs past the screen's edge.
    void theWindowFitsASmallScreenAtTwiceTheScale() {
        const QSize room(512, 350 - 32);
        for (auto language : {brevanto::localisation::AppLanguage::english, brevanto::localisation::AppLanguage::german}) {
            brevanto::localisation::Translator::configure(language, std::string("colour"));
            HelpRouter router;
            HelpWindow help(router, QString(), [] { return QList<QAction*>{}; });
            help.show();
            for (const HelpTopic& topic : helpTopics()) {
                router.setTopic(topic.id);
                QCoreApplication::processEvents();
                const QSize least = help.minimumSizeHint().expandedTo(help.minimumSize());
                QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
                         qPrintable(topic.id + QStringLiteral(": ") + QDebug::toString(least)));
            }
        }
        test::resetTranslator();
    }

    void theRoutedTopicAndTheSearch() {
        HelpRouter router;
        // Two actions as the app's commands give them: the table is theirs.
        QMenu file(QStringLiteral("&File"));
        QAction quit(QStringLiteral("&Quit")), close(QStringLiteral("Close Window"));
        quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        file.addAction(&quit);
        close.setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
        HelpWindow help(router, QString(), [&] { return QList<QAction*>{&quit, &close}; });
        help.resize(820, 560);
        help.show();
        auto* list = help.findChild<QListWidget*>(QStringLiteral("helpTopicList"));
        QCOMPARE(list->count(), 12);
        QCOMPARE(help.shownTopic(), QStringLiteral("start"));
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(texts(&help, "helpTopicTitle"), QStringList{QStringLiteral("Getting Started")});
        QCOMPARE(texts(&help, "helpParagraph").size(), 2);
        test::screenshot(&help, QStringLiteral("help-window"));

        // The menu's "Keyboard Shortcuts" while the window is open.
        router.setTopic(HelpRouter::shortcutsTopic);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("Keyboard Shortcuts"));
        QCOMPARE(texts(&help, "shortcutGroupTitle"), (QStringList{QStringLiteral("File"), QStringLiteral("Window")}));
        QCOMPARE(texts(&help, "shortcutTitle"), (QStringList{QStringLiteral("Quit"), QStringLiteral("Close Window")}));
        QCOMPARE(texts(&help, "shortcutKeys"), (QStringList{QStringLiteral("Ctrl+Q"), QStringLiteral("Ctrl+W, Esc")}));
        test::screenshot(&help, QStringLiteral("help-shortcuts"));

        // A search that hides the routed topic shows the first result; clearing shows it again.
        auto* search = help.findChild<QLineEdit*>(QStringLiteral("helpSearchField"));
        QTest::keyClicks(search, QStringLiteral("BONJOUR"));
        QCOMPARE(rows(list), (QStringList{QStringLiteral("Connecting a Printer"), QStringLiteral("Sharing Over the Network")}));
        QCOMPARE(help.shownTopic(), QStringLiteral("connecting"));
        QCOMPARE(router.topic(), HelpRouter::shortcutsTopic);
        test::screenshot(&help, QStringLiteral("help-search"));
        search->clear();
        QCOMPARE(help.shownTopic(), HelpRouter::shortcutsTopic);

        // Choosing a row routes; a cleared selection changes nothing.
        list->setCurrentRow(6);
        QCOMPARE(router.topic(), QStringLiteral("folders"));
        list->setCurrentItem(nullptr);
        QCOMPARE(router.topic(), QStringLiteral("folders"));
        QCOMPARE(help.shownTopic(), QStringLiteral("folders"));

        help.setSearchText(QStringLiteral("zzzz"));
        QVERIFY(!list->isVisible());
        QVERIFY(help.findChild<QLabel*>(QStringLiteral("helpNoMatches"))->isVisible());
        QVERIFY(help.shownTopic().isEmpty());
        QVERIFY(texts(&help, "helpTopicTitle").isEmpty());
        help.setSearchText(QStringLiteral("close window"));
        QCOMPARE(rows(list), QStringList{QStringLiteral("Keyboard Shortcuts")});

        router.setTopic(QStringLiteral("no such topic"));
        help.setSearchText(QString());
        QCOMPARE(help.shownTopic(), QStringLiteral("start"));
    }

    void aboutWindow() {
        AboutWindow about;
        // At the size its window gives it where the screen has the room.
        about.resize(about.sizeHint());
        about.show();
        QCOMPARE(about.size(), QSize(550, 620));
        // Its window keeps one size, which on a small or scaled screen is
        // less than this one: the contents narrow and shorten to it.
        QVERIFY(about.minimumSizeHint().width() < 550 && about.minimumSizeHint().height() < 620);
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("aboutName"))->text(), QStringLiteral("Brevanto Print Colour"));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("Version 1.0 (1)"));
        auto* link = about.findChild<QLabel*>(QStringLiteral("aboutWebsite"));
        QCOMPARE(link->accessibleName(), BundleInfo::website(BundleInfo::mainBundle()));
        QVERIFY(QUrl(link->accessibleName()).isValid());
        QCOMPARE(link->toolTip(), QStringLiteral("Opens the Brevanto website in your browser."));
        const QString credits = about.findChild<QPlainTextEdit*>(QStringLiteral("aboutCredits"))->toPlainText();
        QVERIFY(credits.startsWith(QStringLiteral("Brevanto Print Colour uses the open-source software listed below.")));
        QVERIFY(credits.contains(QStringLiteral("Qt 6 (LGPL-3.0) - https://")));
        // What the programs link and the package ships, and nothing they do not.
        for (const char* shipped : {"Phosphor Icons (MIT)", "Simple Icons (CC0-1.0", "libheif", "gdk-pixbuf",
                                    "Material Icons (Apache-2.0)", "CUPS (Apache-2.0)"})
            QVERIFY2(credits.contains(QLatin1String(shipped)), shipped);
        QVERIFY(!credits.contains(QStringLiteral("libnotify")));
        test::screenshot(&about, QStringLiteral("about-window"));

        AboutWindow other({{BundleInfo::nameKey, QStringLiteral("Labels")}, {BundleInfo::versionKey, QStringLiteral("2.1")},
                           {BundleInfo::buildKey, QStringLiteral("2.1")}});
        QCOMPARE(other.findChild<QLabel*>(QStringLiteral("aboutName"))->text(), QStringLiteral("Labels"));
        QCOMPARE(other.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("Version 2.1"));
    }
};

QTEST_MAIN(HelpAndAboutTest)
#include "tst_HelpAndAbout.moc"
