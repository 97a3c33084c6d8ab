/*
 * Checks the texts and button states that describe an action in a list: the one-line summary built
 * from its type and parameters, the shortening of long commands, and whether a row can move up or
 * down. The summary works on raw strings, so missing, empty and unreadable parameters each have a
 * defined result.
 */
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

// The type is passed as raw text rather than as an ActionType, which lets a case use a type that
// does not exist.
QString summaryOf(const char* type, ActionParameters parameters) {
    PrintAction action;
    action.setType(type);
    action.setParameters(std::move(parameters));
    return actionSummary(action);
}

} // namespace

// A missing folder shows as "?", an empty one as nothing. The mode must match "perPage" exactly,
// unreadable regions count as 0, and a line break in a command becomes a space. The unknown type
// "Email" is shown by its raw value alone, without the recipient.
TEST(ActionSummary, DescribesEachTypeFromItsParameters) {
    const std::tuple<const char*, ActionParameters, QString> cases[] = {
        {"saveToFolder", {}, "Save to ?"},
        {"saveToFolder", {{"folder", ""}}, "Save to "},
        {"saveToFolder", {{"folder", "/srv"}, {"mode", "perPage"}}, "Save to /srv (per page)"},
        {"saveToFolder", {{"folder", "/srv"}, {"mode", "PerPage"}}, "Save to /srv"},
        {"email", {{"recipient", "ops@x"}}, "Email to ops@x"},
        {"runScript", {{"script", "/bin/x %@"}}, "Run /bin/x %@"},
        {"runShortcut", {}, "Shortcut ?, not available on this system"},
        {"runShortcut", {{"shortcut", "Ship it"}}, "Shortcut Ship it, not available on this system"},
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
    // Thirty of these take 60 QChars yet fit uncut, so the limit cannot be a plain length check;
    // the 31st brings the ellipsis, which comes on top of the thirty.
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

// The actions are told apart by address, as all four are default-made. Up needs a position above
// 0, down a position before the last: in a list of three, position 2 allows only up. An action
// outside the list is treated as position 0, hence down but not up.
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
