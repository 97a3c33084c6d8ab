#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <filesystem>
#include <fstream>

#include "BrevantoPrintUtility/actions/ActionSummary.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;

namespace {

QString summaryOf(const char* type, ActionParameters parameters) {
    PrintAction action;
    action.setType(type);
    action.setParameters(std::move(parameters));
    return actionSummary(action);
}

} // namespace

TEST(ActionSummary, DescribesEachTypeFromItsParameters) {
    const std::tuple<const char*, ActionParameters, QString> cases[] = {
        {"saveToFolder", {}, "Save to ?"},
        {"saveToFolder", {{"folder", ""}}, "Save to "},
        {"saveToFolder", {{"folder", "/srv"}, {"mode", "perPage"}}, "Save to /srv (per page)"},
        {"saveToFolder", {{"folder", "/srv"}, {"mode", "PerPage"}}, "Save to /srv"},
        {"email", {{"recipient", "ops@x"}}, "Email to ops@x"},
        {"runScript", {{"script", "/bin/x %@"}}, "Run /bin/x %@"},
        {"runShortcut", {}, "Run Shortcut ?"},
        {"watermark", {{"image", "A.png"}}, "Watermark: A.png"},
        {"pdfRegion", {}, "Move 0 regions"},
        {"pdfRegion", {{"regions", "not json"}}, "Move 0 regions"},
        {"pdfRegion", {{"regions", R"([{"id":"a","srcW":1}])"}}, "Move 1 region"},
        {"pdfRegion", {{"regions", R"([{"id":"a"},{"id":"b"}])"}}, "Move 2 regions"},
        {"customCommand", {}, "Send: "},
        {"customCommand", {{"command", "~JA\n^XA"}}, "Send: ~JA ^XA"},
        {"Email", {{"recipient", "ops@x"}}, "Email"},
    };
    for (const auto& [type, parameters, expected] : cases)
        EXPECT_EQ(summaryOf(type, parameters), expected) << type;
}

TEST(ActionSummary, CutsCommandsAtThirtyUserPerceivedCharacters) {
    const QString thirty = QString(30, u'x');
    const QString accented = QString::fromUtf8("e\xCC\x81"); // e and a combining acute: one character
    const std::pair<QString, QString> cases[] = {
        {thirty, thirty},
        {thirty + "y", thirty + QChar(0x2026)},
        {QString(29, u'x') + "\r\t", QString(29, u'x') + "\r" + QChar(0x2026)},
        {accented.repeated(30), accented.repeated(30)},
        {accented.repeated(31), accented.repeated(30) + QChar(0x2026)},
        {"", ""},
    };
    for (const auto& [command, expected] : cases) EXPECT_EQ(commandSummaryText(command), expected) << command.size();
}

TEST(ActionRowState, ChevronsFollowThePositionInTheList) {
    PrintAction a, b, c, stranger;
    const QList<PrintAction*> list = {&a, &b, &c};
    struct Case {
        const PrintAction* action;
        QList<PrintAction*> list;
        qsizetype position;
        bool up, down;
    };
    const Case cases[] = {
        {&a, list, 0, false, true},  {&b, list, 1, true, true},       {&c, list, 2, true, false},
        {&a, {&a}, 0, false, false}, {&stranger, list, 0, false, true},
    };
    for (const Case& k : cases) {
        const ActionRowState s = actionRowState(k.action, k.list);
        EXPECT_EQ(s.position, k.position);
        EXPECT_EQ(s.canMoveUp, k.up);
        EXPECT_EQ(s.canMoveDown, k.down);
    }
}

TEST(ShortcutNames, AreTrimmedSortedWithCapitalsFirstAndBlankLinesDropped) {
    EXPECT_EQ(parseShortcutNames("zeta\n  \nAlpha\t\n\n beta \nBeta\r\n\xff\n"),
              (QStringList{"Alpha", "Beta\r", "beta", "zeta", QString(QChar(0xFFFD))}));
    EXPECT_EQ(parseShortcutNames(""), QStringList());
}

class ShortcutProgram : public ::testing::Test {
protected:
    brevanto::test::TempDir dir;

    std::string script(const std::string& body) {
        const auto path = dir.path() / "shortcuts";
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
};

TEST_F(ShortcutProgram, PublishesWhatItPrintedWhateverItsExitStatus) {
    const std::string program = script("[ \"$1\" = list ] || exit 3\necho 'Ship'; echo 'Archive'; echo oops >&2; exit 1\n");
    EXPECT_EQ(listShortcuts(program), (QStringList{"Archive", "Ship"}));
    EXPECT_EQ(listShortcuts((dir.path() / "missing").string()), std::nullopt);
}

TEST_F(ShortcutProgram, LoadingPublishesOnTheMainThreadAndKeepsTheListWhenTheProgramIsMissing) {
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QObject receiver;
    std::optional<QStringList> published;
    bool onMainThread = false;
    auto publish = [&](const QStringList& names) {
        published = names;
        onMainThread = QThread::currentThread() == app.thread();
    };
    loadShortcuts(&receiver, publish, script("echo Two; echo One\n"));
    QElapsedTimer wait;
    wait.start();
    while (!published && wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(published, (QStringList{"One", "Two"}));
    EXPECT_TRUE(onMainThread);

    published.reset();
    loadShortcuts(&receiver, publish, (dir.path() / "missing").string());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(published);
}
