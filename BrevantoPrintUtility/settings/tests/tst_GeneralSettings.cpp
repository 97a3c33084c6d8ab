// The General tab's state: the sharing flags and their rule in printers.json,
// appearance and language in the user defaults.
#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/UserDefaults.h"
#include "BrevantoPrintUtility/settings/GeneralSettingsController.h"
#include "BrevantoPrintUtility/settings/tests/SettingsTestSupport.h"

using namespace brevanto::utility;
using brevanto::localisation::AppLanguage;

// Each test puts flags in the document or starts without one, loads a fresh controller, flips
// switches on it, and then compares the controller with the document and the user defaults.
// Sharing flags go to the document, while appearance and language go to UserDefaults.
// LanguageSetting::shared(), the defaults and the application palette are common to the whole
// process, so init() resets the translator, the home directory and the stored appearance before
// each test.
class GeneralSettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SettingsTestHome> home_;

    // Loads afresh on each call, so a second call within a test stands for opening the tab again.
    // Write the document first if the test needs one.
    std::unique_ptr<GeneralSettingsController> controller() {
        auto c = std::make_unique<GeneralSettingsController>(home_->store(), LanguageSetting::shared());
        c->load();
        return c;
    }
    // Replaces the whole document. The one printer is there so that a test can tell whether
    // switching a flag keeps the rest.
    void writeFlags(bool bonjour, bool airPrint) {
        brevanto::model::PrinterConfigDocument doc;
        doc.printers = {test::printer("p1", "Desk")};
        doc.bonjourSharingEnabled = bonjour;
        doc.airPrintEnabled = airPrint;
        home_->write(doc);
    }

private Q_SLOTS:
    void initTestCase() {
        home_ = std::make_unique<test::SettingsTestHome>();
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    void init() {
        test::resetTranslator();
        home_->clear();
        // The appearance test expects the system setting at its start, which holds only with no
        // value stored.
        UserDefaults::remove(AppAppearance::defaultsKey);
    }

    // Qt Test runs flagsAsStored once for each row; the column names must match those in QFETCH.
    void flagsAsStored_data() {
        QTest::addColumn<bool>("bonjour");
        QTest::addColumn<bool>("airPrint");
        QTest::newRow("both off") << false << false;
        QTest::newRow("both on") << true << true;
        // The switches do not lead to this pair, but a document can hold it. Loading shows it as
        // it stands, and only airPrintSwitchable() follows Bonjour, giving false.
        QTest::newRow("AirPrint alone") << false << true;
    }
    void flagsAsStored() {
        QFETCH(bool, bonjour);
        QFETCH(bool, airPrint);
        writeFlags(bonjour, airPrint);
        auto c = controller();
        QCOMPARE(c->bonjourSharingEnabled(), bonjour);
        QCOMPARE(c->airPrintEnabled(), airPrint);
        QCOMPARE(c->airPrintSwitchable(), bonjour);
    }

    void bonjourOffForcesAirPrintOffAndOnLeavesItOff() {
        writeFlags(true, true);
        auto c = controller();
        // Made after loading, so it counts only what the switches cause.
        QSignalSpy changed(c.get(), &GeneralSettingsController::sharingChanged);
        c->setBonjourSharingEnabled(false);
        QVERIFY(!c->airPrintEnabled());
        auto doc = home_->document();
        QVERIFY(!doc.bonjourSharingEnabled);
        QVERIFY(!doc.airPrintEnabled);
        QCOMPARE(doc.printers.size(), std::size_t(1)); // the rest as it was
        c->setAirPrintEnabled(true);                   // not while Bonjour is off
        QVERIFY(!c->airPrintEnabled());
        c->setBonjourSharingEnabled(true);
        doc = home_->document();
        QVERIFY(doc.bonjourSharingEnabled);
        QVERIFY(!doc.airPrintEnabled);
        c->setAirPrintEnabled(true);
        QVERIFY(home_->document().airPrintEnabled);
        // Bonjour off, Bonjour on and AirPrint on make three. The refused AirPrint switch sends no
        // signal, and Bonjour taking AirPrint down with it counts once.
        QCOMPARE(changed.count(), 3);
        QVERIFY(c->documentProblem().isEmpty());
    }

    void missingDocumentShowsOffAndWritesOnlyOnASwitch() {
        auto c = controller();
        QVERIFY(!c->bonjourSharingEnabled());
        QVERIFY(!c->airPrintSwitchable());
        // Loading must not create the file; the first switch does.
        QVERIFY(!std::filesystem::exists(home_->documentPath()));
        c->setBonjourSharingEnabled(true);
        QVERIFY(home_->document().bonjourSharingEnabled);
    }

    void anUndecodableDocumentIsNeverReplaced() {
        home_->writeBytes(test::undecodableDocument);
        auto c = controller();
        // Watches from after the load, so the one signal counted comes from the refused write.
        QSignalSpy problem(c.get(), &GeneralSettingsController::documentProblemChanged);
        c->setBonjourSharingEnabled(true);
        QCOMPARE(problem.count(), 1);
        QVERIFY(c->documentProblem().contains(QStringLiteral("printers.json")));
        QVERIFY(c->bonjourSharingEnabled()); // the tab keeps its state
        QCOMPARE(home_->bytes(), test::undecodableDocument);
        QCOMPARE(home_->filesInDirectory(), std::size_t(1)); // nothing moved aside
        // Once the file reads again, the next switch writes and the notice goes.
        writeFlags(false, false);
        // AirPrint may be switched here although the file now says Bonjour is off: the rule goes
        // by the controller's state, where Bonjour has been on since the refused write.
        c->setAirPrintEnabled(true);
        QVERIFY(c->documentProblem().isEmpty());
        QVERIFY(home_->document().airPrintEnabled);
    }

    void appearanceAppliesAtOnceAndPersists() {
        auto c = controller();
        QCOMPARE(c->appearance(), AppAppearance(AppAppearance::system));
        c->chooseAppearance(AppAppearance::dark);
        QCOMPARE(UserDefaults::value(AppAppearance::defaultsKey).toString(), QStringLiteral("dark"));
        // The palette is compared with no event loop run in between, so the choice has to take
        // effect within the call.
        QCOMPARE(QApplication::palette().color(QPalette::Window), AppAppearance::darkPalette().color(QPalette::Window));
        // A new tab (a relaunch reads the same default) starts from it.
        QCOMPARE(controller()->appearance(), AppAppearance(AppAppearance::dark));
        // The tile already chosen writes nothing.
        UserDefaults::remove(AppAppearance::defaultsKey);
        QSignalSpy changed(c.get(), &GeneralSettingsController::appearanceChanged);
        c->chooseAppearance(AppAppearance::dark);
        QVERIFY(!UserDefaults::contains(AppAppearance::defaultsKey));
        QCOMPARE(changed.count(), 0);
        // The system choice is stored as a word of its own, not by removing the key.
        c->chooseAppearance(AppAppearance::system);
        QCOMPARE(UserDefaults::value(AppAppearance::defaultsKey).toString(), QStringLiteral("system"));
    }

    void languagePopUp() {
        const QStringList options = GeneralSettingsController::languageOptions();
        // Eleven languages and the "System" item.
        QCOMPARE(options.size(), 12);
        QCOMPARE(options.first(), QStringLiteral("System"));
        QVERIFY(options.contains(QStringLiteral("Deutsch")));
        QVERIFY(options.contains(QStringLiteral("日本語")));
        auto c = controller();
        // The choice is made by the name shown, but the code "de" is stored, once as a string and
        // once as a one-item list.
        c->chooseLanguage(QStringLiteral("Deutsch"));
        QCOMPARE(LanguageSetting::shared().language(), AppLanguage(AppLanguage::german));
        QCOMPARE(UserDefaults::value(LanguageSetting::languageKey).toString(), QStringLiteral("de"));
        QCOMPARE(UserDefaults::value(LanguageSetting::languageListKey).toStringList(), QStringList{QStringLiteral("de")});
        QCOMPARE(c->languageSelection(), QStringLiteral("Deutsch"));
        c->chooseLanguage(QStringLiteral("Klingon")); // no such item: nothing happens
        QCOMPARE(LanguageSetting::shared().language(), AppLanguage(AppLanguage::german));
        // "System" is the first item in the language shown.
        c->chooseLanguage(GeneralSettingsController::languageOptions().first());
        QCOMPARE(LanguageSetting::shared().language(), AppLanguage(AppLanguage::system));
        QCOMPARE(UserDefaults::value(LanguageSetting::languageKey).toString(), QStringLiteral("System"));
        // Going back to the system language removes the list, while the other key stays and holds
        // "System".
        QVERIFY(!UserDefaults::contains(LanguageSetting::languageListKey));
    }
};

// Starts a QApplication, which the style and palette calls above need.
QTEST_MAIN(GeneralSettingsTest)
#include "tst_GeneralSettings.moc"
