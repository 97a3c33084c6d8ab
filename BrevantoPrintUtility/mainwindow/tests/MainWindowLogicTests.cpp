// The rules of the main window and the jobs page: a row's status, a job's
// state look, reason line, action issues, buttons and counts, and the ids
// that may name a marker file.
#include <gtest/gtest.h>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/mainwindow/JobListModel.h"
#include "BrevantoPrintUtility/mainwindow/ServerMessages.h"
#include "BrevantoPrintUtility/mainwindow/JobPresentation.h"
#include "BrevantoPrintUtility/mainwindow/MainWindowController.h"
#include "BrevantoPrinting/core/GeneratorError.h"

using namespace brevanto;
using namespace brevanto::utility;
using State = server::JobRecord::State;
using PState = server::PrinterStatus::State;

namespace {

// A record with just an id and a state. Each test then sets the one field its rule reads, such as
// payloadFile or actionIssues, so that field alone explains a changed result.
server::JobRecord job(State state) {
    server::JobRecord r;
    r.id = "j";
    r.state = state;
    return r;
}

// Builds the reported states as a map from printer id to status, with the same id written inside
// the status as under its key. A repeated id would leave the last state listed.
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

// The rows pin an order of precedence. An empty URI wins over a ready report, and so does a draft
// that isn't saved. A server that isn't known to run makes the report count for nothing. With the
// server running, its report wins over the app's own check: "a" is Ready although available is
// false, and "b" is Offline although available is true.
TEST(PrinterRowStatus, ChoosesByDeviceDraftServerAndReachability) {
    // The id "new" is left out on purpose: its rows need a printer for which the server has
    // reported nothing.
    const auto reported = statuses({{"a", PState::ready}, {"b", PState::offline}, {"c", PState::error}});
    struct Case {
        const char* id;
        const char* uri;
        bool saved;
        // Three values matter: true is running, false is not running, and nullopt is not decided
        // yet. The last two must give the same "Unknown", so a test for mere presence of a value
        // would be wrong.
        std::optional<bool> running;
        // This decides the text just in the last two rows, where the server runs and has no entry
        // for the id. In the other rows it is set so that a wrong use of it would show, as with
        // "a" and false, which must still be Ready.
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

// Issues change the look of a completed job alone among the rows here: the title stays "Completed"
// while the green check mark becomes an orange exclamation mark. A failed job with issues keeps
// its red look, so the worse news isn't softened to orange.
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
        // One entry is enough, whatever its words: the look depends on there being an issue, not
        // on its kind.
        if (c.issues) r.actionIssues = std::vector<std::string>{"save|x|y"};
        const JobStateLook look = jobStateLook(r);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.symbol, c.symbol);
        EXPECT_EQ(look.colour, c.colour) << c.title;
    }
    // An empty list of issues is none.
    auto r = job(State::completed);
    // Assigns the empty list explicitly, unlike the rows above that leave the field alone. A look
    // chosen by whether a list was set, rather than by whether it holds entries, would turn orange
    // here.
    r.actionIssues = std::vector<std::string>{};
    EXPECT_EQ(jobStateLook(r).colour, ViewColour::green);
}

// Covers three small lookups: a reason code to its sentence, an issue line to its three parts, and
// an issue's kind to its headline. Headlines come back with %@ still in place, so whoever shows
// one has to fill it in.
TEST(JobPresentation, ReasonsAndIssues) {
    EXPECT_EQ(jobReasonText("offline"), "Waiting for the printer to come back online");
    EXPECT_EQ(jobReasonText("transmit"), "Couldn't send to the printer");
    EXPECT_EQ(jobReasonText("convert"), "Couldn't prepare the document");
    EXPECT_EQ(jobReasonText("interrupted"), "Interrupted when the server restarted");
    EXPECT_EQ(jobReasonText("expired"), "The printer stayed offline too long");
    // No code and an unknown code both give no text, not an empty string. "Offline" fails where
    // "offline" succeeds, so codes are matched with their exact case.
    EXPECT_EQ(jobReasonText(""), std::nullopt);
    EXPECT_EQ(jobReasonText("Offline"), std::nullopt);

    // An issue line is cut at its first two bars and no further. "script|Tidy|exit 1|see the log"
    // gives "script", "Tidy" and "exit 1|see the log", so a bar inside the detail survives. Parts
    // that are missing come back empty, as for "save".
    EXPECT_EQ(actionIssueParts("email|Office|refused"), (ActionIssueParts{"email", "Office", "refused"}));
    EXPECT_EQ(actionIssueParts("save"), (ActionIssueParts{"save", "", ""}));
    EXPECT_EQ(actionIssueParts("script|Tidy|exit 1|see the log"), (ActionIssueParts{"script", "Tidy", "exit 1|see the log"}));
    EXPECT_EQ(actionIssueParts("||"), (ActionIssueParts{"", "", ""}));
    EXPECT_EQ(actionIssueHeadline("email"), "Email “%@” wasn’t sent");
    EXPECT_EQ(actionIssueHeadline("script"), "Script “%@” failed");
    EXPECT_EQ(actionIssueHeadline("shortcut"), "Shortcut “%@” wasn’t run");
    EXPECT_EQ(actionIssueHeadline("save"), "Saving “%@” failed");
    // A kind without a headline of its own gets the general one, so an issue of an unfamiliar kind
    // can still be shown.
    EXPECT_EQ(actionIssueHeadline("webhook"), "Action “%@” had a problem");
}

// Buttons depend on the state together with the file kept for it. A failed job needs its payload
// for retry, and a completed one needs its reprint copy. A waiting job gets its two buttons with
// neither field set, while a held job gets none even with a payload.
TEST(JobPresentation, ButtonsByStateAndKeptFiles) {
    using B = JobButton;
    auto failedKept = job(State::failed);
    failedKept.payloadFile = "x.pdf";
    auto completedCopy = job(State::completed);
    completedCopy.reprintFile = "x.bin";
    auto heldWithPayload = job(State::held);
    heldWithPayload.payloadFile = "x.pdf";
    // The vectors are compared in order, so these checks also fix the order in which the buttons
    // are listed.
    EXPECT_EQ(jobButtons(job(State::waiting)), (std::vector<B>{B::tryNow, B::cancel}));
    EXPECT_EQ(jobButtons(failedKept), (std::vector<B>{B::retry, B::cancel}));
    EXPECT_EQ(jobButtons(completedCopy), (std::vector<B>{B::reprint}));
    // The counterparts of the cases above: the same failed and completed states without their kept
    // files offer nothing, and a failed job then loses cancel along with retry.
    for (const auto& none : {job(State::failed), job(State::completed), job(State::held), job(State::printing),
                             job(State::cancelled), heldWithPayload})
        EXPECT_TRUE(jobButtons(none).empty()) << int(none.state);
    // "Try now" and "retry" are two buttons for one command. They differ in what the user sees for
    // a waiting and a failed job, so code that maps commands back to buttons can't tell them
    // apart.
    EXPECT_EQ(jobButtonCommand(B::tryNow), server::JobHistoryStore::Command::retry);
    EXPECT_EQ(jobButtonCommand(B::retry), server::JobHistoryStore::Command::retry);
    EXPECT_EQ(jobButtonCommand(B::reprint), server::JobHistoryStore::Command::reprint);
    EXPECT_EQ(jobButtonCommand(B::cancel), server::JobHistoryStore::Command::cancel);
}

// The list grows step by step, so each check shows what the newly added states change. The empty
// list comes first: all counts are zero and there is nothing to clear.
TEST(JobPresentation, CountsAndClearable) {
    std::vector<server::JobRecord> list;
    EXPECT_EQ(jobStateCounts(list), (JobStateCounts{0, 0, 0}));
    EXPECT_FALSE(hasFinishedJobs(list));
    // One printing job makes the first count 1. The waiting job and the two held ones share the
    // second count, 1 + 2 = 3. None of these states counts as finished.
    for (State s : {State::printing, State::waiting, State::held, State::held}) list.push_back(job(s));
    EXPECT_EQ(jobStateCounts(list), (JobStateCounts{1, 3, 0}));
    EXPECT_FALSE(hasFinishedJobs(list));
    // A cancelled job on its own is enough to make the list clearable, before any completed or
    // failed job is in it.
    list.push_back(job(State::cancelled));
    EXPECT_TRUE(hasFinishedJobs(list));
    list.push_back(job(State::completed));
    list.push_back(job(State::failed));
    // Three finished jobs have been added since the last count, yet the third number rises by just
    // one and the first two stay. Finished jobs as a whole are therefore not what it counts.
    EXPECT_EQ(jobStateCounts(list), (JobStateCounts{1, 3, 1}));
}

// An accepted id has to work as a single file name. That rules out the empty string, the two
// directory names "." and "..", and anything with a slash. Dots as such are allowed: "..." and
// "a.b" are ordinary names.
TEST(JobPresentation, MarkerIDs) {
    for (const char* good : {"0F8E2C1A-3B4D", "a", "...", "a.b", "-1"}) EXPECT_TRUE(isSafeMarkerID(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "/", "../x"}) EXPECT_FALSE(isSafeMarkerID(bad)) << bad;
    // The length is given because a string_view made from a bare pointer ends at the first NUL. It
    // would then hold "a", which is an accepted id, and the NUL would never be tested.
    EXPECT_FALSE(isSafeMarkerID(std::string_view("a\0b", 3)));
}

// The server records its texts in English; a job shows them in the
// interface language where the tables have them, and as recorded otherwise
// (a printer's or the system's own words).
TEST(JobPresentation, ServerTextsShowInTheInterfaceLanguage) {
    // The translator's language is shared by the whole process, so the test starts from a reset
    // and ends with one. The checks use EXPECT rather than ASSERT, which would return on failure
    // and skip the closing reset, leaving later tests in German.
    localisation::Translator::reset();
    localisation::Translator::configure(localisation::AppLanguage::german, "colour");
    server::JobRecord failed = job(State::failed);
    failed.name = "label.pdf";
    failed.reason = "convert";
    failed.message = "The document couldn't be read as a PDF.";
    // Each line's third part is the server's own text, and that is the part looked up. Two are
    // fixed sentences; "Exited with status 2." is a pattern whose number must come through.
    failed.actionIssues = std::vector<std::string>{"shortcut|Ship|Shortcuts aren't available on this system.",
                                                   "email|Mail|The sendmail program couldn't send the message.",
                                                   "script|Stamp|Exited with status 2."};
    // Goes through the text of the whole card rather than the lookup alone, so it also proves that
    // the message and the issues are both translated on their way to the user.
    const QString text = jobCardAccessibleText(failed);
    for (const char* expected : {"Das Dokument konnte nicht als PDF gelesen werden.",
                                 "Kurzbefehle sind auf diesem System nicht verfügbar.",
                                 "Das Programm sendmail konnte die Nachricht nicht senden.",
                                 "Das Programm endete mit Status 2."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The bare words of the system match no entry and must appear unchanged, not vanish or leave
    // the card without a message.
    failed.message = "Connection refused";
    EXPECT_TRUE(jobCardAccessibleText(failed).contains(QStringLiteral("Connection refused")));
    localisation::Translator::reset();
}

// A message the server made from a pattern with a printer's address, a file
// or a type in it reads as the pattern's translation with those parts put
// back, in the interface language; a lower-case fragment of a delivery step,
// a socket's failure or curl's own words reads as the sentence of what went
// wrong, in English too. The record keeps the English it holds.
TEST(JobPresentation, ServerMessagesShowAsSentencesInTheInterfaceLanguage) {
    // Each row is read twice, once after a reset and once in German. Texts that are already
    // sentences mostly stay as they are in English, while fragments are rewritten. The queue named
    // "a: b" is there because the name holds the same ": " that parts a step from its result, so
    // cutting at the first one would split the name.
    struct Case {
        const char* recorded;
        // Compared exactly, down to the apostrophe. "Couldn't write Desk-2026.pdf: …" keeps its
        // straight one, while "Couldn't write Desk-p2.pdf to /srv/out." gets a curly one, so
        // typing the same mark everywhere in the table would make rows fail.
        const char* english;
        // Only the server's own wording is translated. What follows from the system or curl, such
        // as "Permission denied", stays in English inside the German sentence. Rows that match
        // nothing repeat the recorded text in all three fields.
        const char* german;
    } cases[] = {
        {"Connection type usb is not supported", "Connection type usb is not supported",
         "Der Verbindungstyp usb wird nicht unterstützt."},
        {"Couldn't write Desk-2026.pdf: Permission denied", "Couldn't write Desk-2026.pdf: Permission denied",
         "Desk-2026.pdf konnte nicht geschrieben werden: Permission denied"},
        {"Couldn't create the folder /srv/out: Not a directory", "Couldn't create the folder /srv/out: Not a directory",
         "Der Ordner /srv/out konnte nicht erstellt werden: Not a directory"},
        {"The printer is offline and the job could not be saved: No space left on device",
         "The printer is offline and the job could not be saved: No space left on device",
         "Der Drucker ist offline, und der Auftrag konnte nicht gespeichert werden: No space left on device"},
        {"The printer stayed offline for 12 hours.", "The printer stayed offline for 12 hours.",
         "Der Drucker war 12 Stunden lang offline."},
        {"Interrupted when the server restarted.", "Interrupted when the server restarted.",
         "Beim Neustart des Servers unterbrochen."},
        // Every step of the LPD exchange, in each way it can end.
        {"couldn't connect to [2001:db8::1]:515", "Couldn’t connect to the printer at [2001:db8::1]:515.",
         "Keine Verbindung zum Drucker unter [2001:db8::1]:515 möglich."},
        {"queue “Labels”: the printer refused it (code 1)", "The printer refused the print queue “Labels” (LPD code 1).",
         "Der Drucker hat die Druckwarteschlange „Labels“ abgelehnt (LPD-Code 1)."},
        {"queue “a: b”: no answer from the printer", "The printer didn’t answer when asked for the print queue “a: b”.",
         "Der Drucker hat auf die Anfrage nach der Druckwarteschlange „a: b“ nicht geantwortet."},
        {"queue “raw”: send failed", "The print queue “raw” couldn’t be sent to the printer.",
         "Die Druckwarteschlange „raw“ konnte nicht an den Drucker übermittelt werden."},
        {"control file: the printer refused it (code 2)", "The printer refused the job’s control file (LPD code 2).",
         "Der Drucker hat die Steuerdatei des Auftrags abgelehnt (LPD-Code 2)."},
        {"control file data: no answer from the printer", "The printer didn’t answer after the job’s control file.",
         "Der Drucker hat auf die Steuerdatei des Auftrags nicht geantwortet."},
        {"control file data: send failed", "The job’s control file couldn’t be sent to the printer.",
         "Die Steuerdatei des Auftrags konnte nicht an den Drucker gesendet werden."},
        {"data file: the printer refused it (code 255)", "The printer refused the print data (LPD code 255).",
         "Der Drucker hat die Druckdaten abgelehnt (LPD-Code 255)."},
        {"data: no answer from the printer", "The printer didn’t answer after the print data.",
         "Der Drucker hat auf die Druckdaten nicht geantwortet."},
        {"data: send failed", "The print data couldn’t be sent to the printer.",
         "Die Druckdaten konnten nicht an den Drucker gesendet werden."},
        // IPP, raw sockets and Bonjour printers.
        {"couldn't reach the printer", "The printer couldn’t be reached.", "Der Drucker war nicht erreichbar."},
        {"the printer answered HTTP 404", "The printer answered with HTTP status 404.",
         "Der Drucker antwortete mit dem HTTP-Status 404."},
        {"the printer refused the job (IPP status 0x0400)", "The printer refused the job (IPP status 0x0400).",
         "Der Drucker hat den Auftrag abgelehnt (IPP-Status 0x0400)."},
        {"the printer's answer wasn't IPP", "The printer’s answer wasn’t IPP.", "Die Antwort des Druckers war kein IPP."},
        {"connect failed: Connection refused", "Couldn’t connect to the printer: Connection refused",
         "Keine Verbindung zum Drucker möglich: Connection refused"},
        {"send failed: Broken pipe", "Sending to the printer failed: Broken pipe",
         "Das Senden an den Drucker ist fehlgeschlagen: Broken pipe"},
        {"timed out", "The printer didn’t answer in time.", "Der Drucker hat nicht rechtzeitig geantwortet."},
        {"unreachable: Name or service not known", "The printer’s address couldn’t be reached: Name or service not known",
         "Die Adresse des Druckers war nicht erreichbar: Name or service not known"},
        {"unreachable: the Bonjour service “Dock ZD421” wasn't found",
         "The Bonjour printer “Dock ZD421” wasn’t found on the network.",
         "Der Bonjour-Drucker „Dock ZD421“ wurde im Netzwerk nicht gefunden."},
        {"unreachable: Bonjour isn't running on this computer (Daemon not running)",
         "Bonjour printers can’t be found: the Avahi daemon isn’t running on this computer (Daemon not running).",
         "Bonjour-Drucker können nicht gefunden werden: Der Avahi-Dienst läuft auf diesem Computer nicht (Daemon not "
         "running)."},
        {"no host in socket://", "The printer address socket:// names no host.",
         "Die Druckeradresse socket:// nennt keinen Host."},
        // Serial and USB: a function's name or a status code stays out.
        {"no serial port set", "No serial port is set for this printer.",
         "Für diesen Drucker ist keine serielle Schnittstelle festgelegt."},
        {"Couldn't configure the serial port: tcsetattr.", "The serial port couldn’t be set up.",
         "Die serielle Schnittstelle konnte nicht eingerichtet werden."},
        {"USB write failed: IOReturn 0xE00002ED after 512 bytes", "Sending the job to the USB printer failed.",
         "Der Auftrag konnte nicht an den USB-Drucker gesendet werden."},
        // Raw to File.
        {"Cannot create the file /srv/out/Desk.zpl: Permission denied",
         "Couldn’t create the file /srv/out/Desk.zpl: Permission denied",
         "Die Datei /srv/out/Desk.zpl konnte nicht erstellt werden: Permission denied"},
        // Mail: curl's number decides the sentence, its words follow.
        {"curl: (7) Failed to connect to 127.0.0.1 port 25 after 0 ms: Couldn't connect to server",
         "Couldn’t connect to the mail server: Failed to connect to 127.0.0.1 port 25 after 0 ms: Couldn't connect to "
         "server",
         "Keine Verbindung zum Mailserver möglich: Failed to connect to 127.0.0.1 port 25 after 0 ms: Couldn't connect "
         "to server"},
        {"curl: (67) Login denied", "The mail server refused the login: Login denied",
         "Der Mailserver hat die Anmeldung abgelehnt: Login denied"},
        {"curl: (55) RCPT failed: 550", "The mail server refused the message: RCPT failed: 550",
         "Der Mailserver hat die Nachricht abgelehnt: RCPT failed: 550"},
        {"curl: (3) URL using bad/illegal format or missing URL", "The mail couldn’t be sent: URL using bad/illegal "
         "format or missing URL", "Die E-Mail konnte nicht gesendet werden: URL using bad/illegal format or missing URL"},
        {"curl exited with status 7.", "Sending the mail failed (curl status 7).",
         "Die E-Mail konnte nicht gesendet werden (curl-Status 7)."},
        {"No recipient.", "No recipient is set.", "Es ist kein Empfänger festgelegt."},
        // The other actions after printing.
        {"Exited with status 2.", "The program ended with status 2.", "Das Programm endete mit Status 2."},
        {"Timed out.", "The program didn’t finish in time.", "Das Programm wurde nicht rechtzeitig fertig."},
        // A document that could not become the printer's commands.
        {"The job could not be written: the horizontal offset of 9223372036854775807 is too large for the DPL commands.",
         "The job could not be written: a horizontal offset of 9223372036854775807 is too large for the DPL commands.",
         "Der Auftrag konnte nicht geschrieben werden: Ein horizontaler Versatz von 9223372036854775807 ist zu groß für "
         "die DPL-Befehle."},
        {"Page 1 is too large to print: 20300 × 20300 dots at 203 dpi, more than the 200000000 dots a page may have.",
         "Page 1 is too large to print: 20300 × 20300 dots at 203 dpi, more than the 200000000 dots a page may have.",
         "Seite 1 ist zu groß zum Drucken: 20300 × 20300 Punkte bei 203 dpi, mehr als die 200000000 Punkte, die eine "
         "Seite haben darf."},
        {"Label.icc is a CMYK profile, and this printer takes RGB. Choose an RGB profile.",
         "Label.icc is a CMYK profile, and this printer takes RGB. Choose an RGB profile.",
         "Label.icc ist ein CMYK-Profil, dieser Drucker erwartet aber RGB. Wählen Sie ein RGB-Profil."},
        {"The server ran out of memory while preparing the job.", "The server ran out of memory while preparing the job.",
         "Dem Server ging beim Vorbereiten des Auftrags der Speicher aus."},
        {"Couldn't write Desk-p2.pdf to /srv/out.", "Couldn’t write Desk-p2.pdf to /srv/out.",
         "Desk-p2.pdf konnte nicht in /srv/out geschrieben werden."},
        // Nothing of the tables: as recorded.
        {"Connection type usb", "Connection type usb", "Connection type usb"},
        {"Printer on fire", "Printer on fire", "Printer on fire"},
        {"curl: 7 Failed", "curl: 7 Failed", "curl: 7 Failed"},
    };
    // The English pass has to come first, while the translator is reset; configuring German below
    // switches it for the rest of the test.
    localisation::Translator::reset();
    // Compares as UTF-8 std::string, so a failure prints readable text, with the recorded message
    // to tell which row it was.
    for (const Case& c : cases) EXPECT_EQ(serverMessageText(c.recorded).toStdString(), c.english) << c.recorded;
    // In English, a known sentence and an unknown text can both come back unchanged, so the table
    // can't tell them apart. This call can: it gives nullopt where serverMessageText falls back to
    // the recorded words.
    EXPECT_EQ(knownServerMessageText("Printer on fire"), std::nullopt);
    localisation::Translator::configure(localisation::AppLanguage::german, "colour");
    for (const Case& c : cases) EXPECT_EQ(serverMessageText(c.recorded).toStdString(), c.german) << c.recorded;
    server::JobRecord failed = job(State::failed);
    failed.message = "Connection type usb is not supported";
    EXPECT_TRUE(jobCardAccessibleText(failed).contains(QString::fromUtf8("Der Verbindungstyp usb wird nicht unterstützt.")));
    // Showing the card must translate a copy. If the record itself were changed, it would no
    // longer hold the English that the lookup starts from, and a later change of language would
    // find no match.
    EXPECT_EQ(failed.message, "Connection type usb is not supported");
    // An action's issue may hold a script's own words that read like a
    // delivery's: they stay the script's; the server's own texts of the
    // actions and curl's still read as sentences.
    failed.message = "timed out";
    // The first two lines hold words that would be translated as a delivery message; in a script's
    // issue they must stay. The other two show that issues aren't simply exempt: curl's numbered
    // error and the server's own folder message still become sentences.
    failed.actionIssues = std::vector<std::string>{"script|Upload|timed out", "script|Sync|connect failed: Connection refused",
                                                   "email|Mail|curl: (67) Login denied",
                                                   "save|Copy|Couldn't create the folder /srv/out: Not a directory"};
    const QString card = jobCardAccessibleText(failed);
    // The commas are part of the check. ", timed out, " can match just when those words stand
    // alone between two separators, not as a piece of some longer sentence. The first text has no
    // leading comma and the last no trailing one, so nothing is claimed about what lies beyond
    // them.
    for (const char* expected :
         {"Der Drucker hat nicht rechtzeitig geantwortet., ", ", timed out, ", ", connect failed: Connection refused, ",
          ", Der Mailserver hat die Anmeldung abgelehnt: Login denied, ",
          ", Der Ordner /srv/out konnte nicht erstellt werden: Not a directory"})
        EXPECT_TRUE(card.contains(QString::fromUtf8(expected))) << expected << "\n" << card.toStdString();
    // The source argument alone makes the difference. In the table above, the same "timed out"
    // without it reads "Der Drucker hat nicht rechtzeitig geantwortet."
    EXPECT_EQ(serverMessageText("timed out", ServerTextSource::actionIssue).toStdString(), "timed out");
    // The command generators' own texts, as they write them.
    const struct {
        // Made by the generators' own functions instead of being typed out, so a change to their
        // English wording fails here rather than silently leaving users with an untranslated
        // message.
        printing::GeneratorError error;
        // Page numbers are passed from zero and shown from one: index 3 reads "Seite 4". For the
        // 16 × 2 page, 16 dots take 2 bytes a row, so 2 rows need 4 bytes and the 3 given are too
        // few. An empty language name drops the clause about commands, and "the vertical offset"
        // is itself translated rather than put back as it came.
        const char* german;
    } generated[] = {
        {printing::GeneratorError::pageTooLarge(0, 70000, 0, "DPL"),
         "Seite 1 konnte nicht gedruckt werden: Mit 70000 × 0 Punkten ist sie zu groß für die DPL-Befehle."},
        {printing::GeneratorError::pageTooLarge(1, 8, 70000, ""),
         "Seite 2 konnte nicht gedruckt werden: Mit 8 × 70000 Punkten ist sie zu groß."},
        {printing::GeneratorError::invalidPage(1, 16, 2, 3),
         "Seite 2 konnte nicht gedruckt werden: Ihr Bild von 16 × 2 Punkten enthält 3 Bytes statt 4."},
        {printing::GeneratorError::imageEncodingFailed(3),
         "Seite 4 konnte nicht in ein Bild für den Drucker umgewandelt werden."},
        {printing::GeneratorError::unreadableImage(0), "Seite 1 konnte nicht gedruckt werden: Ihr Bild ließ sich nicht lesen."},
        {printing::GeneratorError::settingTooLarge("TPCL", "the vertical offset", 99999),
         "Der Auftrag konnte nicht geschrieben werden: Ein vertikaler Versatz von 99999 ist zu groß für die "
         "TPCL-Befehle."},
        {printing::GeneratorError::unsupportedLanguage("XYZ"), "Die Befehlssprache „XYZ“ wird noch nicht unterstützt."},
    };
    for (const auto& g : generated) EXPECT_EQ(serverMessageText(g.error.message).toStdString(), g.german) << g.error.message;
    // Japanese puts the parts where its sentence has them.
    localisation::Translator::configure(localisation::AppLanguage::japanese, "colour");
    // The file name moves to the front, ahead of the verb, while the system's reason stays last.
    // Joining translated pieces in the English order couldn't produce this.
    EXPECT_EQ(serverMessageText("Couldn't write a.pdf: Permission denied").toStdString(),
              "a.pdf を書き込めませんでした: Permission denied");
    // The corner brackets replace the English quotation marks, so the marks belong to the sentence
    // and just the bare name "raw" is carried over. The code 1 is carried over in the same way.
    EXPECT_EQ(serverMessageText("queue “raw”: the printer refused it (code 1)").toStdString(),
              "プリンタが印刷キュー「raw」を拒否しました（LPD コード 1）。");
    // Returns the shared translator to its starting language, so that the result of other tests
    // doesn't depend on whether they run after this one.
    localisation::Translator::reset();
}
