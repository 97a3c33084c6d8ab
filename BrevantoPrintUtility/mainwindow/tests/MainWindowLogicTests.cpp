// The rules of the main window and the jobs page: a row's status, a job's
// state look, reason line, action issues, buttons and counts, and the ids
// that may name a marker file.
#include <gtest/gtest.h>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/mainwindow/JobListModel.h"
#include "BrevantoPrintUtility/mainwindow/ServerMessages.h"
#include "BrevantoPrintUtility/mainwindow/JobPresentation.h"
#include "BrevantoPrintUtility/mainwindow/MainWindowController.h"

using namespace brevanto;
using namespace brevanto::utility;
using State = server::JobRecord::State;
using PState = server::PrinterStatus::State;

namespace {

server::JobRecord job(State state) {
    server::JobRecord r;
    r.id = "j";
    r.state = state;
    return r;
}

std::map<std::string, server::PrinterStatus> statuses(std::initializer_list<std::pair<const char*, PState>> list) {
    std::map<std::string, server::PrinterStatus> out;
    for (auto [id, state] : list) {
        server::PrinterStatus s;
        s.printerID = id;
        s.state = state;
        out[id] = s;
    }
    return out;
}

} // namespace

TEST(PrinterRowStatus, ChoosesByDeviceDraftServerAndReachability) {
    const auto reported = statuses({{"a", PState::ready}, {"b", PState::offline}, {"c", PState::error}});
    struct Case {
        const char* id;
        const char* uri;
        bool saved;
        std::optional<bool> running;
        bool available;
        std::string_view text;
        ViewColour::Kind colour;
    };
    const Case cases[] = {
        // No device wins even over a server that says ready.
        {"a", "", true, true, true, "No device selected", ViewColour::secondary},
        // A draft the server has never seen.
        {"new", "x", false, true, true, "Not saved", ViewColour::secondary},
        {"a", "x", false, true, true, "Not saved", ViewColour::secondary},
        {"a", "x", true, true, false, "Ready", ViewColour::green},
        {"b", "x", true, true, true, "Offline", ViewColour::red},
        {"c", "x", true, true, true, "Last job failed", ViewColour::orange},
        // Not decided or not running: nothing is known, whatever was reported.
        {"a", "x", true, std::nullopt, true, "Unknown", ViewColour::secondary},
        {"a", "x", true, false, true, "Unknown", ViewColour::secondary},
        {"b", "x", true, false, false, "Unknown", ViewColour::secondary},
        // Running without an entry for the printer: the app's own check.
        {"new", "x", true, true, false, "Offline", ViewColour::red},
        {"new", "x", true, true, true, "Ready", ViewColour::green},
    };
    for (const auto& c : cases) {
        const PrinterRowStatus s = printerRowStatus(c.id, c.uri, c.saved, c.running, reported, c.available);
        EXPECT_EQ(s.text, c.text) << c.id << " " << c.uri;
        EXPECT_EQ(s.colour, c.colour) << c.id << " " << c.uri;
    }
}

TEST(JobPresentation, StateLooks) {
    struct Case {
        State state;
        bool issues;
        std::string_view title, symbol;
        ViewColour::Kind colour;
    };
    const Case cases[] = {
        {State::printing, false, "Printing", "printer.fill", ViewColour::blue},
        {State::waiting, false, "Waiting", "clock.fill", ViewColour::orange},
        {State::held, false, "Held", "hand.raised.fill", ViewColour::orange},
        {State::completed, false, "Completed", "checkmark.circle.fill", ViewColour::green},
        {State::completed, true, "Completed", "exclamationmark.circle.fill", ViewColour::orange},
        {State::failed, true, "Failed", "exclamationmark.triangle.fill", ViewColour::red},
        {State::cancelled, false, "Cancelled", "xmark.circle.fill", ViewColour::secondary},
    };
    for (const auto& c : cases) {
        auto r = job(c.state);
        if (c.issues) r.actionIssues = std::vector<std::string>{"save|x|y"};
        const JobStateLook look = jobStateLook(r);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.symbol, c.symbol);
        EXPECT_EQ(look.colour, c.colour) << c.title;
    }
    // An empty list of issues is none.
    auto r = job(State::completed);
    r.actionIssues = std::vector<std::string>{};
    EXPECT_EQ(jobStateLook(r).colour, ViewColour::green);
}

TEST(JobPresentation, ReasonsAndIssues) {
    EXPECT_EQ(jobReasonText("offline"), "Waiting for the printer to come back online");
    EXPECT_EQ(jobReasonText("transmit"), "Couldn't send to the printer");
    EXPECT_EQ(jobReasonText("convert"), "Couldn't prepare the document");
    EXPECT_EQ(jobReasonText("interrupted"), "Interrupted when the server restarted");
    EXPECT_EQ(jobReasonText("expired"), "The printer stayed offline too long");
    EXPECT_EQ(jobReasonText(""), std::nullopt);
    EXPECT_EQ(jobReasonText("Offline"), std::nullopt);

    EXPECT_EQ(actionIssueParts("email|Office|refused"), (ActionIssueParts{"email", "Office", "refused"}));
    EXPECT_EQ(actionIssueParts("save"), (ActionIssueParts{"save", "", ""}));
    EXPECT_EQ(actionIssueParts("script|Tidy|exit 1|see the log"), (ActionIssueParts{"script", "Tidy", "exit 1|see the log"}));
    EXPECT_EQ(actionIssueParts("||"), (ActionIssueParts{"", "", ""}));
    EXPECT_EQ(actionIssueHeadline("email"), "Email “%@” wasn’t sent");
    EXPECT_EQ(actionIssueHeadline("script"), "Script “%@” failed");
    EXPECT_EQ(actionIssueHeadline("shortcut"), "Shortcut “%@” failed");
    EXPECT_EQ(actionIssueHeadline("save"), "Saving “%@” failed");
    EXPECT_EQ(actionIssueHeadline("webhook"), "Action “%@” had a problem");
}

TEST(JobPresentation, ButtonsByStateAndKeptFiles) {
    using B = JobButton;
    auto failedKept = job(State::failed);
    failedKept.payloadFile = "x.pdf";
    auto completedCopy = job(State::completed);
    completedCopy.reprintFile = "x.bin";
    auto heldWithPayload = job(State::held);
    heldWithPayload.payloadFile = "x.pdf";
    EXPECT_EQ(jobButtons(job(State::waiting)), (std::vector<B>{B::tryNow, B::cancel}));
    EXPECT_EQ(jobButtons(failedKept), (std::vector<B>{B::retry, B::cancel}));
    EXPECT_EQ(jobButtons(completedCopy), (std::vector<B>{B::reprint}));
    for (const auto& none : {job(State::failed), job(State::completed), job(State::held), job(State::printing),
                             job(State::cancelled), heldWithPayload})
        EXPECT_TRUE(jobButtons(none).empty()) << int(none.state);
    EXPECT_EQ(jobButtonCommand(B::tryNow), server::JobHistoryStore::Command::retry);
    EXPECT_EQ(jobButtonCommand(B::retry), server::JobHistoryStore::Command::retry);
    EXPECT_EQ(jobButtonCommand(B::reprint), server::JobHistoryStore::Command::reprint);
    EXPECT_EQ(jobButtonCommand(B::cancel), server::JobHistoryStore::Command::cancel);
}

TEST(JobPresentation, CountsAndClearable) {
    std::vector<server::JobRecord> list;
    EXPECT_EQ(jobStateCounts(list), (JobStateCounts{0, 0, 0}));
    EXPECT_FALSE(hasFinishedJobs(list));
    for (State s : {State::printing, State::waiting, State::held, State::held}) list.push_back(job(s));
    EXPECT_EQ(jobStateCounts(list), (JobStateCounts{1, 3, 0}));
    EXPECT_FALSE(hasFinishedJobs(list));
    list.push_back(job(State::cancelled));
    EXPECT_TRUE(hasFinishedJobs(list));
    list.push_back(job(State::completed));
    list.push_back(job(State::failed));
    EXPECT_EQ(jobStateCounts(list), (JobStateCounts{1, 3, 1}));
}

TEST(JobPresentation, MarkerIDs) {
    for (const char* good : {"0F8E2C1A-3B4D", "a", "...", "a.b", "-1"}) EXPECT_TRUE(isSafeMarkerID(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "/", "../x"}) EXPECT_FALSE(isSafeMarkerID(bad)) << bad;
    EXPECT_FALSE(isSafeMarkerID(std::string_view("a\0b", 3)));
}

// The server records its texts in English; a job shows them in the
// interface language where the tables have them, and as recorded otherwise
// (a printer's or the system's own words).
TEST(JobPresentation, ServerTextsShowInTheInterfaceLanguage) {
    localisation::Translator::reset();
    localisation::Translator::configure(localisation::AppLanguage::german, "colour");
    server::JobRecord failed = job(State::failed);
    failed.name = "label.pdf";
    failed.reason = "convert";
    failed.message = "The document couldn't be read as a PDF.";
    failed.actionIssues = std::vector<std::string>{"shortcut|Ship|Shortcuts aren't available on this system.",
                                                   "email|Mail|The sendmail program couldn't send the message.",
                                                   "script|Stamp|Exited with status 2."};
    const QString text = jobCardAccessibleText(failed);
    for (const char* expected : {"Das Dokument konnte nicht als PDF gelesen werden.",
                                 "Kurzbefehle sind auf diesem System nicht verfügbar.",
                                 "Das Programm sendmail konnte die Nachricht nicht senden.", "Exited with status 2."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    failed.message = "Connection refused";
    EXPECT_TRUE(jobCardAccessibleText(failed).contains(QStringLiteral("Connection refused")));
    localisation::Translator::reset();
}

// A message the server made from a pattern with a printer's address, a file
// or a type in it reads as the pattern's translation with those parts put
// back, in the interface language; the record keeps the English it holds.
TEST(JobPresentation, ServerMessagesWithPartsShowInTheInterfaceLanguage) {
    struct Case {
        const char* recorded;
        const char* german;
    } cases[] = {
        {"Connection type usb is not supported", "Der Verbindungstyp usb wird nicht unterstützt."},
        {"Couldn't write Desk-2026.pdf: Permission denied", "Desk-2026.pdf konnte nicht geschrieben werden: Permission denied"},
        {"Couldn't create the folder /srv/out: Not a directory",
         "Der Ordner /srv/out konnte nicht erstellt werden: Not a directory"},
        {"couldn't connect to [2001:db8::1]:9100", "Keine Verbindung zu [2001:db8::1]:9100 möglich."},
        {"The printer is offline and the job could not be saved: No space left on device",
         "Der Drucker ist offline, und der Auftrag konnte nicht gespeichert werden: No space left on device"},
        {"The printer stayed offline for 12 hours.", "Der Drucker war 12 Stunden lang offline."},
        {"Interrupted when the server restarted.", "Beim Neustart des Servers unterbrochen."},
        // Nothing of the tables: as recorded.
        {"Connection type usb", "Connection type usb"},
        {"Printer on fire", "Printer on fire"},
    };
    localisation::Translator::reset();
    for (const Case& c : cases) EXPECT_EQ(serverMessageText(c.recorded).toStdString(), c.recorded) << "English";
    localisation::Translator::configure(localisation::AppLanguage::german, "colour");
    for (const Case& c : cases) EXPECT_EQ(serverMessageText(c.recorded).toStdString(), c.german) << c.recorded;
    server::JobRecord failed = job(State::failed);
    failed.message = "Connection type usb is not supported";
    EXPECT_TRUE(jobCardAccessibleText(failed).contains(QString::fromUtf8("Der Verbindungstyp usb wird nicht unterstützt.")));
    EXPECT_EQ(failed.message, "Connection type usb is not supported");
    // Japanese puts the parts where its sentence has them.
    localisation::Translator::configure(localisation::AppLanguage::japanese, "colour");
    EXPECT_EQ(serverMessageText("Couldn't write a.pdf: Permission denied").toStdString(),
              "a.pdf を書き込めませんでした: Permission denied");
    localisation::Translator::reset();
}
