// The interface language: what is read and stored, what the translator and
// Qt's own texts get, and that a window's content is rebuilt in the new
// language without a restart.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/LocalisedRoot.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/UserDefaults.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;
using brevanto::localisation::AppLanguage;
using brevanto::localisation::Translator;
using brevanto::test::ScopedEnv;

// Runs LanguageSetting and checks where a choice ends up: in two keys of the user defaults, in the
// process-wide Translator, and in Qt's own texts and default locale. Because that state outlives a
// test, init() resets the translator, removes both keys and clears LANGUAGE before each test
// function or data row. setLanguage() has stored and applied its value when it returns, whereas
// LocalisedRoot replaces its content later from the event loop, so those tests wait for rebuilt().
// The metatype lets a data column carry an AppLanguage.
Q_DECLARE_METATYPE(AppLanguage)

class LanguageSettingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    std::unique_ptr<ScopedEnv> language_, lcAll_, lcMessages_, lang_;

    void systemLanguages(const char* list) {
        // Without this, the new guard would be built while the old one still held the variable;
        // the assignment would then destroy the old one, and the value it restores would overwrite
        // the list just set.
        language_.reset(); // puts the value from before back first
        language_ = std::make_unique<ScopedEnv>("LANGUAGE", list ? std::optional<std::string>(list) : std::nullopt);
    }

private Q_SLOTS:
    void initTestCase() {
        home_ = std::make_unique<test::AppTestHome>();
        // On Unix these three can name the language too, so results would otherwise depend on the
        // session the tests run in. LANGUAGE is left as the one input the tests vary.
        lcAll_ = std::make_unique<ScopedEnv>("LC_ALL", std::nullopt);
        lcMessages_ = std::make_unique<ScopedEnv>("LC_MESSAGES", std::nullopt);
        lang_ = std::make_unique<ScopedEnv>("LANG", std::nullopt);
    }
    void init() {
        test::resetTranslator();
        UserDefaults::remove(LanguageSetting::languageKey);
        UserDefaults::remove(LanguageSetting::languageListKey);
        systemLanguages(nullptr);
    }

    void storedLanguage_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<AppLanguage>("expected");
        // A null string means that no value is stored at all. The rows below show that the match
        // is exact: pt-BR is accepted, but other letter case or a name such as german falls back
        // to system.
        QTest::newRow("none") << QString() << AppLanguage(AppLanguage::system);
        QTest::newRow("pt-BR") << QStringLiteral("pt-BR") << AppLanguage(AppLanguage::brazilianPortuguese);
        QTest::newRow("System") << QStringLiteral("System") << AppLanguage(AppLanguage::system);
        QTest::newRow("zh-hans in lower case") << QStringLiteral("zh-hans") << AppLanguage(AppLanguage::system);
        QTest::newRow("a case name") << QStringLiteral("german") << AppLanguage(AppLanguage::system);
    }
    void storedLanguage() {
        QFETCH(QString, stored);
        QFETCH(AppLanguage, expected);
        if (!stored.isNull()) UserDefaults::setValue(LanguageSetting::languageKey, stored);
        LanguageSetting setting;
        QVERIFY(setting.language() == expected);
        // Creating it writes nothing and applies nothing.
        QCOMPARE(UserDefaults::value(LanguageSetting::languageKey).toString(), stored);
        // In the pt-BR row setting.language() is already Brazilian Portuguese while the translator
        // is still English; applying the choice is a separate call.
        QVERIFY(Translator::language() == AppLanguage::english);
    }

    void choosingALanguageStoresAndApplies() {
        LanguageSetting setting;
        setting.setLanguage(AppLanguage::german);
        QCOMPARE(UserDefaults::value(LanguageSetting::languageKey).toString(), QStringLiteral("de"));
        QCOMPARE(UserDefaults::value(LanguageSetting::languageListKey).toStringList(), QStringList{QStringLiteral("de")});
        QVERIFY(Translator::language() == AppLanguage::german);
        QCOMPARE(Translator::edition(), std::optional<std::string>("colour"));
        QCOMPARE(localised("Show Jobs"), QStringLiteral("Aufträge anzeigen"));
        // Qt's own texts (standard buttons, dialogs) follow.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        QCOMPARE(setting.locale().language(), QLocale::German);
        // So do the numbers and dates the views format.
        QCOMPARE(QLocale().toString(1.5), QStringLiteral("1,5"));
        QCOMPARE(QLocale().monthName(12, QLocale::ShortFormat), QStringLiteral("Dez."));

        setting.setLanguage(AppLanguage::system);
        QCOMPARE(UserDefaults::value(LanguageSetting::languageKey).toString(), QStringLiteral("System"));
        QVERIFY(!UserDefaults::contains(LanguageSetting::languageListKey));
        QVERIFY(Translator::language() == AppLanguage::english);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        QCOMPARE(QLocale(), setting.locale());
    }

    // Times and decimal numbers in the interface language's one format,
    // whether a view formats them with the default locale or with its
    // widget's (the Devices tab's held jobs beside the jobs list).
    void timesAndNumbersFollowTheInterfaceLanguage() {
        LanguageSetting setting;
        LocalisedRoot root(setting, [] { return new QLabel; });
        const QTime time(16, 49);
        struct Case {
            AppLanguage language;
            const char* time;
            const char* number;
        };
        for (const Case& c : {Case{AppLanguage::english, "4:49 PM", "101.6"}, Case{AppLanguage::german, "16:49", "101,6"}}) {
            QSignalSpy rebuilt(&root, &LocalisedRoot::rebuilt);
            setting.setLanguage(c.language);
            // wait() counts only emissions made while it runs, so the rebuild has to come from the
            // event loop and not from inside setLanguage(). The first pass expects one although
            // system already gave English.
            QVERIFY(rebuilt.wait(2000));
            for (const QLocale& l : {QLocale(), root.content()->locale(), setting.locale()}) {
                QCOMPARE(l.toString(time, QLocale::ShortFormat), QString::fromUtf8(c.time));
                QCOMPARE(l.toString(101.6, 'f', 1), QString::fromUtf8(c.number));
            }
        }
        // Following a system whose language the app lacks: English, as the texts.
        systemLanguages("fi_FI");
        setting.setLanguage(AppLanguage::system);
        // No wait here: the default locale and the root's own have changed when setLanguage()
        // returns. The last pass left German, so a stale locale would show as 16:49.
        QCOMPARE(QLocale().toString(time, QLocale::ShortFormat), QStringLiteral("4:49 PM"));
        QCOMPARE(root.locale().language(), QLocale::English);
    }

    void systemFollowsThePreferredLanguages() {
        systemLanguages("ja_JP:en");
        LanguageSetting setting;
        // The list is in order of preference, so ja_JP wins over en. The setting is still at
        // system, and this call brings the translator in line with it without a choice being made.
        setting.applyAppleLanguages();
        QVERIFY(Translator::language() == AppLanguage::japanese);
        QCOMPARE(setting.locale().name(), QStringLiteral("ja_JP"));

        systemLanguages("");
        setting.applyAppleLanguages();
        QVERIFY(Translator::language() == AppLanguage::english);
        QCOMPARE(setting.locale().language(), QLocale::English);
    }

    void theAppsOwnListIsNotTheSystems() {
        systemLanguages("fr_FR");
        // setLanguage() writes a chosen language to this key. If systemLanguages() read it, an
        // earlier choice of German would pass for the system's preference; the answer has to be
        // LANGUAGE's fr_FR, in hyphenated form.
        UserDefaults::setValue(LanguageSetting::languageListKey, QStringList{QStringLiteral("de")});
        QCOMPARE(LanguageSetting::systemLanguages(), std::vector<std::string>{"fr-FR"});
    }

    void choosingTheSameLanguageAgainRewritesTheDefaults() {
        LanguageSetting setting;
        setting.setLanguage(AppLanguage::german);
        UserDefaults::remove(LanguageSetting::languageKey);
        UserDefaults::remove(LanguageSetting::languageListKey);
        // Handlers stay registered for the whole process.
        auto changes = std::make_shared<int>(0);
        // The handler owns a share of the counter, so a language change in a later test does not
        // write to a dead local. Registering it after the first switch to German keeps that switch
        // out of the count.
        Translator::onChange([changes] { ++*changes; });
        // The setting still holds German, so listeners hear nothing, yet both removed keys must be
        // written again.
        setting.setLanguage(AppLanguage::german);
        QCOMPARE(*changes, 0);
        QCOMPARE(UserDefaults::value(LanguageSetting::languageKey).toString(), QStringLiteral("de"));
        QCOMPARE(UserDefaults::value(LanguageSetting::languageListKey).toStringList(), QStringList{QStringLiteral("de")});
    }

    void rootRebuildsItsContentInTheNewLanguage() {
        LanguageSetting setting;
        int built = 0;
        // The factory runs once at construction and once per rebuild, so built goes 1, 2, 3 in
        // this test. A label's text is fixed when it is made; a new language shows only in a new
        // label.
        LocalisedRoot root(setting, [&built] {
            ++built;
            auto* label = new QLabel(localised("Show Jobs"));
            label->setObjectName(QStringLiteral("label"));
            return label;
        });
        root.show();
        QPointer<QWidget> first = root.content();
        QCOMPARE(qobject_cast<QLabel*>(first.data())->text(), QStringLiteral("Show Jobs"));
        QCOMPARE(first->locale().language(), QLocale::English);

        QSignalSpy rebuilt(&root, &LocalisedRoot::rebuilt);
        setting.setLanguage(AppLanguage::german);
        QVERIFY(rebuilt.wait(2000));
        QCOMPARE(built, 2);
        auto* label = qobject_cast<QLabel*>(root.content());
        QVERIFY(label && label != first.data());
        QCOMPARE(label->text(), QStringLiteral("Aufträge anzeigen"));
        QCOMPARE(label->locale().language(), QLocale::German);
        QTRY_VERIFY(first.isNull()); // the old content is gone

        // Several changes before the event loop runs give one rebuild.
        setting.setLanguage(AppLanguage::french);
        setting.setLanguage(AppLanguage::english);
        QVERIFY(rebuilt.wait(2000));
        // Leaves time for a second rebuild, had one been queued for French; without the pause
        // built could read 3 simply because it was looked at too early.
        QTest::qWait(50);
        QCOMPARE(built, 3);
        QCOMPARE(qobject_cast<QLabel*>(root.content())->text(), QStringLiteral("Show Jobs"));
    }
};

QTEST_MAIN(LanguageSettingTest)
#include "tst_LanguageSetting.moc"
