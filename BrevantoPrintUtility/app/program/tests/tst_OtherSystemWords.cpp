// The app's words and keys in every interface language with the real
// tables: no window, sheet or alert names the other system's programs,
// places or keys (OtherSystemWords.txt, beside this test), nor does any
// text of the translation tables, the README, the manual pages, the desktop
// entry, the AppStream description or the server's notifications; and the
// Help window's table of keys is exactly the keys the windows bind. Each
// walk goes through all eleven languages, so it is a run of its own.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QShortcut>
#include <QtTest>

#include <algorithm>
#include <set>

#include "BrevantoPrintUtility/app/HelpRouter.h"
#include "BrevantoPrintUtility/app/Mnemonics.h"
#include "BrevantoPrintUtility/app/program/tests/VisibleTexts.h"
#include "BrevantoPrintUtility/app/program/tests/WindowWalk.h"
#include "BrevantoPrintUtility/settings/HelpTopics.h"

using namespace brevanto::utility;
using namespace brevanto::utility::test;
using brevanto::localisation::AppLanguage;

namespace {

// The other system's names of OtherSystemWords.txt, beside this test: each
// a whole word, or anywhere in a text for CJK phrases and key glyphs.
struct OtherSystemWord {
    QString phrase;
    QRegularExpression pattern;
};

std::vector<OtherSystemWord> otherSystemWords() {
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/OtherSystemWords.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::vector<OtherSystemWord> words;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString phrase = line.trimmed();
        if (phrase.isEmpty() || phrase.startsWith(QLatin1Char('#'))) continue;
        const bool anywhere = std::any_of(phrase.begin(), phrase.end(), [](QChar c) { return c.unicode() >= 0x2300; });
        const QString quoted = QRegularExpression::escape(phrase);
        words.push_back({phrase, QRegularExpression(anywhere ? quoted
                                                             : QStringLiteral("(?<![\\p{L}\\p{N}])") + quoted +
                                                                   QStringLiteral("(?![\\p{L}\\p{N}])"))});
    }
    return words;
}

// The printers the walk and the README name for their examples are names,
// not the other system's Dock.
QStringList otherSystemWordsIn(QString text, const std::vector<OtherSystemWord>& words) {
    for (const char* name : {"Dock Shipping", "Dock Labels", "Dock_Labels"}) text.replace(QLatin1String(name), QStringLiteral(" "));
    QStringList found;
    for (const OtherSystemWord& w : words)
        if (text.contains(w.pattern)) found << w.phrase;
    return found;
}

} // namespace

class OtherSystemWordsTest : public WindowWalk {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { openWindows(); }
    void cleanupTestCase() { closeWindows(); }

    // In every interface language no window or sheet names the other
    // system's programs, places or keys, and neither does any text of the
    // translation tables (which also holds what only shows on a failure),
    // the README, the manual pages, the desktop entry, the AppStream
    // description or the server's notifications.
    void noTextNamesAnotherSystemsThings() {
        const auto words = otherSystemWords();
        QVERIFY2(words.size() > 20, "OtherSystemWords.txt was not read");
        // The check itself: whole words, in any case the list names, with
        // the example printers' names and a network card's MAC let through.
        for (auto [text, names] : {std::pair{"Passwords stay in your Keychain.", true}, std::pair{"im Schlüsselbund des Macs", true},
                                   std::pair{"Drag it to the Dock", true}, std::pair{"Press ⌘Q", true},
                                   std::pair{"Пароль в связке ключей", true}, std::pair{"キーチェーンに保存", true},
                                   std::pair{"Print to Dock Shipping", false}, std::pair{"the device's MAC address", false},
                                   std::pair{"this machine", false}, std::pair{"Passwortspeicher", false}})
            QVERIFY2(otherSystemWordsIn(QString::fromUtf8(text), words).isEmpty() != names, text);
        QStringList found;
        for (const char* path : {"/README.md", "/packaging/man/BrevantoPrintServer.1", "/packaging/man/BrevantoPrintUtility.1",
                                 "/packaging/man/BrevantoPrintNotifier.1",
                                 "/BrevantoPrintUtility/services/desktop/com.brevanto.print.utility.colour.desktop",
                                 "/packaging/com.brevanto.print.utility.colour.metainfo.xml",
                                 // the server's own notification texts, in every language
                                 "/BrevantoPrintServer/delivery/NotificationTexts.cpp"}) {
            QFile file(QStringLiteral(BREVANTO_SOURCE_DIR) + QString::fromLatin1(path));
            QVERIFY2(file.open(QIODevice::ReadOnly), path);
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i)
                for (const QString& w : otherSystemWordsIn(lines[i], words))
                    found << QString::fromLatin1(path).mid(1) + QStringLiteral(":%1: ").arg(i + 1) + w +
                                 QStringLiteral(" in “") + lines[i].trimmed() + QStringLiteral("”");
        }
        for (const char* folder : {"/BrevantoLocalisation/Resources/Localization", "/BrevantoPrintUtility/Resources"}) {
            const QDir dir(QStringLiteral(BREVANTO_SOURCE_DIR) + QString::fromLatin1(folder));
            for (const QString& name : dir.entryList({QStringLiteral("*.json")})) {
                QFile file(dir.filePath(name));
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QJsonObject strings = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("strings")).toObject();
                for (auto it = strings.begin(); it != strings.end(); ++it)
                    for (const QString& text : {it.key(), it.value().toString()})
                        for (const QString& w : otherSystemWordsIn(text, words))
                            found << name + QStringLiteral(": ") + w + QStringLiteral(" in “") + text + QStringLiteral("”");
            }
        }
        for (const AppLanguage& language : AppLanguage::allCases()) {
            if (language == AppLanguage::system) continue;
            switchTo(language);
            const auto look = [&](QWidget* window, const QString& what) {
                for (const Seen& seen : visibleTexts(window))
                    for (const QString& w : otherSystemWordsIn(seen.text, words))
                        found << QString::fromUtf8(language.rawValue().data(), language.rawValue().size()) + QStringLiteral(", ") + what +
                                     QStringLiteral(", ") + seen.where + QStringLiteral(": ") + w +
                                     QStringLiteral(" in “") + seen.text + QStringLiteral("”");
            };
            walkEveryWindow(look);
            walkTheOtherSheets(look);
        }
        switchTo(AppLanguage::english);
        found.removeDuplicates();
        for (const QString& f : found) qInfo().noquote() << "names the other system's things:" << f;
        QVERIFY2(found.isEmpty(), "texts that name another system's things (listed above)");
    }

    // In every language the Help window's table of keys shows exactly what
    // the windows bind: no key that nothing answers, no bound key left out.
    void helpTableShowsExactlyTheKeysThatWork() {
        for (const AppLanguage& language : AppLanguage::allCases()) {
            if (language == AppLanguage::system) continue;
            switchTo(language);
            const QString code = QString::fromUtf8(language.rawValue().data(), language.rawValue().size());
            for (const QString& id : {Scenes::settings, Scenes::about, Scenes::help}) scenes_->openWindow(id);
            HelpRouter::shared().setTopic(HelpRouter::shortcutsTopic);
            QWidget* help = scenes_->existing(Scenes::help);
            const auto titles = help->findChildren<QLabel*>(QStringLiteral("shortcutTitle"));
            const auto keys = help->findChildren<QLabel*>(QStringLiteral("shortcutKeys"));
            QCOMPARE(titles.size(), keys.size());
            std::set<QString> table, bound;
            for (qsizetype i = 0; i < titles.size(); ++i) table.insert(titles[i]->text() + QStringLiteral(" = ") + keys[i]->text());
            for (const QString& id : {Scenes::utility, Scenes::settings, Scenes::about, Scenes::help}) {
                QWidget* w = scenes_->existing(id);
                for (QAction* a : w->actions() + w->findChildren<QAction*>())
                    if (!a->shortcuts().isEmpty())
                        bound.insert(withoutMnemonic(a->text()) + QStringLiteral(" = ") + keysText(a->shortcuts()));
                for (QShortcut* k : w->findChildren<QShortcut*>())
                    if (!k->key().isEmpty())
                        bound.insert(QStringLiteral("a shortcut of ") + k->parent()->objectName() + QStringLiteral(" = ") +
                                     k->key().toString(QKeySequence::NativeText));
            }
            QVERIFY2(table.size() >= 8, qPrintable(code));
            QStringList wrong;
            for (const QString& row : table)
                if (!bound.contains(row)) wrong << code + QStringLiteral(": in the table, bound nowhere: ") + row;
            for (const QString& key : bound)
                if (!table.contains(key)) wrong << code + QStringLiteral(": bound, not in the table: ") + key;
            for (const QString& w : wrong) qInfo().noquote() << w;
            QVERIFY2(wrong.isEmpty(), "the Help window's keys differ from the bound ones (listed above)");
        }
        HelpRouter::shared().setTopic(HelpRouter::startTopic);
        switchTo(AppLanguage::english);
    }
};

QTEST_MAIN(OtherSystemWordsTest)
#include "tst_OtherSystemWords.moc"
