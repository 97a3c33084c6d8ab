// The settings' rules that need no window: devices waiting for approval and
// their approval, the help topics and their search, the version text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>

#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/settings/BundleInfo.h"
#include "BrevantoPrintUtility/settings/HelpTopics.h"
#include "BrevantoPrintUtility/settings/PendingDevices.h"
#include "BrevantoPrintUtility/settings/WatchedFoldersController.h"

using namespace brevanto::utility;
using brevanto::model::AllowedDevice;
using brevanto::model::HeldJob;

namespace {

using namespace std::chrono_literals;
// A fixed base time, so that an expected lastSeen can be written as an exact offset such as t0 +
// 5min, whatever the clock says during the run.
const brevanto::timefmt::TimePoint t0 = brevanto::timefmt::Clock::from_time_t(1'800'000'000);

// Builds a held job in memory only. minutes counts forward from t0, so a larger number is a newer
// job. A mac of nullopt and an empty mac are different inputs, and the tests use both. holdReason
// is not a parameter: a test that needs one sets it afterwards.
HeldJob job(std::string name, std::optional<std::string> mac, int minutes, std::optional<std::string> user = {},
            std::optional<std::string> ip = {}) {
    HeldJob j;
    j.jobName = std::move(name);
    j.mac = std::move(mac);
    j.userName = std::move(user);
    j.ip = std::move(ip);
    j.createdAt = t0 + std::chrono::minutes(minutes);
    return j;
}

// The id is left as AllowedDevice makes it, so a test that cares about the id reads it back from
// the entry.
AllowedDevice device(std::string mac, bool enabled, std::string name = {}) {
    AllowedDevice d;
    d.mac = std::move(mac);
    d.enabled = enabled;
    d.name = std::move(name);
    return d;
}

// Keeps the order of the jobs, so one comparison checks both which jobs were chosen and how they
// are sorted.
std::vector<std::string> names(const std::vector<HeldJob>& jobs) {
    std::vector<std::string> out;
    for (const auto& j : jobs) out.push_back(j.jobName);
    return out;
}

// Googletest builds a new fixture for each test, so the translator is reset before each body that
// compares English texts.
struct TranslatorInEnglish : ::testing::Test {
    TranslatorInEnglish() { test::resetTranslator(); }
};

} // namespace

// The reason is compared with its case: "offline" is dropped, while "Offline" and a job with no
// reason stay, in the order they came.
TEST(PendingDevices, OfflineHoldsAreLeftOutByExactReason) {
    auto offline = job("offline", "AA:01", 0);
    offline.holdReason = "offline";
    auto capital = job("capital", "AA:01", 1);
    capital.holdReason = "Offline";
    EXPECT_EQ(names(shownHeldJobs({offline, capital, job("plain", "AA:01", 2)})),
              (std::vector<std::string>{"capital", "plain"}));
}

TEST(PendingDevices, GroupsByCaseFoldedAddressNewestDeviceFirst) {
    // Held jobs come oldest first, as the store lists them.
    const std::vector<HeldJob> held = {
        job("first", "AA:BB:CC:00:00:01", 0, "Ann", "10.0.0.5"),
        job("other", "aa:bb:cc:00:00:02", 1),
        job("second", "aa:bb:cc:00:00:01", 5, "Someone else", "10.0.0.9"),
        job("no mac", std::nullopt, 6),
        job("empty mac", "", 7),
    };
    // Two spellings of one address make one group, so five jobs give two devices. The groups are
    // sorted by their newest job, minute 5 against minute 1. Sorting by the oldest job, minute 0
    // against 1, would put the second device first.
    const auto pending = pendingDevices({}, held);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, "aa:bb:cc:00:00:01");
    // What it shows is its oldest job's.
    EXPECT_EQ(pending[0].mac, "AA:BB:CC:00:00:01");
    EXPECT_EQ(pending[0].userName, "Ann");
    EXPECT_EQ(pending[0].ip, "10.0.0.5");
    EXPECT_EQ(names(pending[0].jobs), (std::vector<std::string>{"first", "second"}));
    // Unlike the name and the IP address, lastSeen comes from the newest job of the group: minute
    // 5, not minute 0.
    EXPECT_EQ(pending[0].lastSeen, t0 + 5min);
    EXPECT_EQ(pending[1].id, "aa:bb:cc:00:00:02");
    // A missing and an empty address both count as unidentified, so these jobs are not lost when
    // the devices are grouped.
    EXPECT_EQ(names(unidentifiedJobs(held)), (std::vector<std::string>{"no mac", "empty mac"}));
}

TEST(PendingDevices, OnlyEnabledApprovedAddressesLeaveTheList) {
    const std::vector<HeldJob> held = {job("a", "AA:01", 0), job("b", "BB:02", 1)};
    // The approved address matches whatever its case, so "aa:01" takes the job from "AA:01" off
    // the list. "BB:02" has an entry too, but it is switched off, so its job still waits.
    const auto pending = pendingDevices({device("aa:01", true), device("BB:02", false)}, held);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, "bb:02");
}

TEST(PendingDevices, ApprovingAddsANewDeviceWithTheTrimmedUserName) {
    std::vector<AllowedDevice> allowed;
    std::map<std::string, std::string> drafts;
    // The newer job, at minute 3, has no user name and spells the address in lower case. It moves
    // lastSeen only; the name and the spelling come from the first job.
    const auto pending = pendingDevices(allowed, {job("a", "AA:01", 0, " \tAnn's iPad\t "), job("b", "aa:01", 3)});
    ASSERT_EQ(pending.size(), 1u);
    // approveDevice changes both the list and the drafts in place. The assertions around it stop
    // the test before an element that may not be there is read.
    ASSERT_TRUE(approveDevice(allowed, drafts, pending[0]));
    ASSERT_EQ(allowed.size(), 1u);
    EXPECT_EQ(allowed[0].mac, "AA:01"); // as the device showed it, not folded
    EXPECT_EQ(allowed[0].name, "Ann's iPad");
    EXPECT_TRUE(allowed[0].enabled);
    EXPECT_EQ(allowed[0].lastSeen, t0 + 3min);
    // A new entry gets an identifier in groups of 8-4-4-4-12 hexadecimal digits. Lower-case
    // letters would fail the match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(QString::fromStdString(allowed[0].id))
                    .hasMatch());
    // The stored entry is enough to take later jobs of that address off the pending list.
    EXPECT_TRUE(pendingDevices(allowed, {job("a", "AA:01", 0)}).empty());
}

TEST(PendingDevices, ADraftWinsOverTheUserNameEvenWhenCleared) {
    std::vector<AllowedDevice> allowed;
    std::map<std::string, std::string> drafts;
    const auto pending = pendingDevices(allowed, {job("a", "AA:01", 0, "Ann")});
    EXPECT_EQ(pendingDeviceName(pending[0], drafts), "Ann");
    // Drafts are keyed by the address as the device showed it, "AA:01", not by the folded id
    // "aa:01". An entry holding an empty text is still a draft: only a missing key falls back to
    // the user name.
    drafts["AA:01"] = "";
    EXPECT_EQ(pendingDeviceName(pending[0], drafts), "");
    ASSERT_TRUE(approveDevice(allowed, drafts, pending[0]));
    EXPECT_EQ(allowed[0].name, "");
    // Approving uses up the draft, so no typed name stays behind for that address.
    EXPECT_TRUE(drafts.empty());
}

TEST(PendingDevices, ApprovingASwitchedOffDeviceReenablesItAndKeepsItsNameForABlankField) {
    // The entry to be found is the second one and spells the address differently, so a match by
    // position or by exact text would fail here.
    std::vector<AllowedDevice> allowed = {device("Other", true, "x"), device("aa:01", false, "Front desk")};
    const std::string id = allowed[1].id;
    // Two spaces count as blank. For an entry that already exists a blank draft keeps "Front
    // desk", whereas a new device approved with a cleared draft gets an empty name, as in the test
    // before.
    std::map<std::string, std::string> drafts{{"AA:01", "  "}};
    const auto pending = pendingDevices(allowed, {job("a", "AA:01", 0)});
    ASSERT_EQ(pending.size(), 1u);
    ASSERT_TRUE(approveDevice(allowed, drafts, pending[0]));
    ASSERT_EQ(allowed.size(), 2u);
    // The entry is updated where it stands: the id and the stored spelling of the address survive,
    // and no second entry for the same device is added.
    EXPECT_EQ(allowed[1].id, id);
    EXPECT_TRUE(allowed[1].enabled);
    EXPECT_EQ(allowed[1].name, "Front desk");
    EXPECT_EQ(allowed[1].mac, "aa:01");

    // A draft with text in it does replace the stored name.
    drafts["AA:01"] = "Reception";
    // The entry has to be off again, or pendingDevices would return an empty list and the [0]
    // below would read past its end.
    allowed[1].enabled = false;
    ASSERT_TRUE(approveDevice(allowed, drafts, pendingDevices(allowed, {job("a", "AA:01", 0)})[0]));
    EXPECT_EQ(allowed[1].name, "Reception");
}

TEST_F(TranslatorInEnglish, HelpTopicsInTableOrder) {
    const auto topics = helpTopics();
    // The loop below indexes expected by the topics' count, so a different count has to stop the
    // test here.
    ASSERT_EQ(topics.size(), 12u);
    const std::vector<std::pair<const char*, int>> expected = {
        {"start", 2},    {"connecting", 2}, {"sizes", 2},           {"testing", 2},    {"extractions", 2},
        {"actions", 1},  {"folders", 2},    {"sharing", 2},         {"devices", 1},    {"troubleshooting", 2},
        {"appearance", 1}, {"shortcuts", 0}};
    for (std::size_t i = 0; i < topics.size(); ++i) {
        EXPECT_EQ(topics[i].id.toStdString(), expected[i].first);
        // The number beside each id is its count of paragraphs. Shortcuts has 0, since its content
        // is the table made from the actions. The streamed id tells which topic failed.
        EXPECT_EQ(topics[i].paragraphs.size(), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(topics[10].paragraphs[0],
              QString::fromUtf8("Settings › General has Appearance (System, Light or Dark) and Language. “System” "
                                "follows your desktop."));
    EXPECT_EQ(topics[11].title, QStringLiteral("Keyboard Shortcuts"));
}

// The Help window's table is the actions' own keys, grouped by the menu
// that shows each, the window's own actions last.
TEST_F(TranslatorInEnglish, ShortcutTableIsMadeFromTheActions) {
    // QApplication keeps a reference to argc and uses argv as long as it lives, so both are locals
    // that outlast it. It comes before the menus because widgets need an application, and as
    // locals are destroyed in reverse order it also goes after them.
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // A title that is not English shows that a group takes its title from the menu itself, with
    // the mnemonic's ampersand removed.
    QMenu file(QStringLiteral("&File")), view(QStringLiteral("&Ansicht"));
    // A doubled ampersand stands for a real one, so "Approve && Print" has to come out as "Approve
    // & Print" and not lose the character.
    QAction quit(QStringLiteral("&Quit")), shortcuts(QStringLiteral("&Keyboard Shortcuts")),
        jobs(QStringLiteral("&Show Jobs")), approve(QStringLiteral("Approve && Print")),
        close(QStringLiteral("Close Window")), otherClose(QStringLiteral("Close Window"));
    quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    jobs.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    approve.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Two separate actions with the same title and keys, in no menu, stand for the Close Window of
    // two windows.
    for (QAction* c : {&close, &otherClose}) c->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
    file.addAction(&quit);
    file.addAction(&shortcuts);
    view.addAction(&jobs);
    view.addAction(&approve);
    // Close Window is passed first, yet its group has to come last.
    const auto groups = shortcutGroups({&close, &quit, &shortcuts, &jobs, &approve, &otherClose});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, QStringLiteral("File"));
    ASSERT_EQ(groups[0].items.size(), 1u); // Keyboard Shortcuts has no keys
    EXPECT_EQ(groups[0].items[0].title, QStringLiteral("Quit"));
    EXPECT_EQ(groups[0].items[0].keys, QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(groups[1].title, QStringLiteral("Ansicht"));
    ASSERT_EQ(groups[1].items.size(), 2u);
    EXPECT_EQ(groups[1].items[0].keys, QStringLiteral("Ctrl+J"));
    EXPECT_EQ(groups[1].items[1].title, QStringLiteral("Approve & Print"));
    EXPECT_EQ(groups[2].title, QStringLiteral("Window"));
    ASSERT_EQ(groups[2].items.size(), 1u); // every window's Close Window is one row
    // An action with several shortcuts lists them in one text, joined by a comma.
    EXPECT_EQ(groups[2].items[0].keys, QStringLiteral("Ctrl+W, Esc"));
    // Fresh identities on every build of the table.
    EXPECT_NE(groups[0].id, shortcutGroups({&quit})[0].id);

    // Only Quit and Show Jobs are passed, so the shortcuts topic can be found by the titles of
    // these two actions and not by those of the others.
    auto ids = [&](const QString& q) {
        QStringList out;
        for (const auto& t : filterHelpTopics(q, {&quit, &jobs})) out << t.id;
        return out;
    };
    EXPECT_EQ(ids(QString()).size(), 12);
    // The no-break space and the em space are trimmed like ordinary blanks, so this query counts
    // as empty and keeps all 12 topics.
    EXPECT_EQ(ids(QString::fromUtf8(" \t\u00a0\u2003")).size(), 12);
    EXPECT_EQ(ids(QStringLiteral("PRINTER")), ids(QStringLiteral("printer")));
    EXPECT_EQ(ids(QStringLiteral("Printer")), ids(QStringLiteral("printer")));
    // Blanks at the ends are dropped, but the one inside is part of the text searched for.
    EXPECT_EQ(ids(QStringLiteral("  show jobs ")), QStringList{QStringLiteral("shortcuts")});
    EXPECT_TRUE(ids(QStringLiteral("ansicht")).isEmpty());         // group titles are not searched
    EXPECT_TRUE(ids(QStringLiteral("ctrl+j")).isEmpty());          // nor keys
    EXPECT_TRUE(ids(QStringLiteral("troubleshooting")).isEmpty()); // nor ids
    // A line break is part of the query.
    EXPECT_TRUE(ids(QStringLiteral("jobs\n")).isEmpty());
    // The Approve & Print action is not passed to the filter, so the shortcuts topic has no such
    // title to match.
    EXPECT_EQ(ids(QStringLiteral("approve")), (QStringList{QStringLiteral("devices")}));
    // Results keep the order of the topic table.
    EXPECT_EQ(ids(QStringLiteral("bonjour")),
              (QStringList{QStringLiteral("connecting"), QStringLiteral("sharing")}));
}

TEST_F(TranslatorInEnglish, TheShownTopicIsTheRoutedOneOrTheFirstResult) {
    const auto all = filterHelpTopics(QString(), {});
    EXPECT_EQ(selectedTopicIndex(all, QStringLiteral("shortcuts")), 11);
    EXPECT_EQ(selectedTopicIndex(all, QStringLiteral("nothing")), 0);
    const auto some = filterHelpTopics(QStringLiteral("bonjour"), {});
    // Shortcuts is a real topic but not among these results, so the choice falls to the first
    // result, as it does for an unknown id.
    EXPECT_EQ(selectedTopicIndex(some, QStringLiteral("shortcuts")), 0);
    // With no results there is nothing to show, and a caller must check for -1 before using it as
    // an index.
    EXPECT_EQ(selectedTopicIndex({}, QStringLiteral("start")), -1);
}

TEST(AboutVersion, FromTheInformationDictionary) {
    using BundleInfo::buildKey;
    using BundleInfo::versionKey;
    // The build is added in brackets only when it differs from the version. A missing version
    // counts as "1.0", so a build of "1.0" adds nothing, while "345" gives "1.0 (345)". Values
    // that are not strings count as missing: 2 and 9 give "1.0", not "2 (9)".
    struct Case {
        QVariantMap info;
        const char* version;
    } cases[] = {
        {{{versionKey, QStringLiteral("2.1")}, {buildKey, QStringLiteral("2.1")}}, "2.1"},
        {{{versionKey, QStringLiteral("2.1")}, {buildKey, QStringLiteral("345")}}, "2.1 (345)"},
        {{{buildKey, QStringLiteral("345")}}, "1.0 (345)"},
        {{{buildKey, QStringLiteral("1.0")}}, "1.0"},
        {{{versionKey, 2}, {buildKey, 9}}, "1.0"},
        {{}, "1.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(BundleInfo::versionString(c.info).toStdString(), c.version);
    // An empty dictionary falls back to the fixed name.
    EXPECT_EQ(BundleInfo::applicationName({}), QStringLiteral("Brevanto Print Colour"));
    EXPECT_EQ(BundleInfo::applicationName(BundleInfo::mainBundle()), QStringLiteral("Brevanto Print Colour"));
}

// The title is the last component of the path, and a trailing slash is ignored:
// "/home/ann/Labels/" gives "Labels". The root has no such component and stands for itself. An
// empty path takes a translated text, which is why this test uses the fixture.
TEST_F(TranslatorInEnglish, WatchedFolderTitles) {
    EXPECT_EQ(WatchedFoldersController::folderTitle(""), QStringLiteral("New Folder"));
    EXPECT_EQ(WatchedFoldersController::folderTitle("/home/ann/Labels"), QStringLiteral("Labels"));
    EXPECT_EQ(WatchedFoldersController::folderTitle("~/Doc"), QStringLiteral("Doc"));
    EXPECT_EQ(WatchedFoldersController::folderTitle("/home/ann/Labels/"), QStringLiteral("Labels"));
    EXPECT_EQ(WatchedFoldersController::folderTitle("relative"), QStringLiteral("relative"));
    EXPECT_EQ(WatchedFoldersController::folderTitle("/"), QStringLiteral("/"));
}
