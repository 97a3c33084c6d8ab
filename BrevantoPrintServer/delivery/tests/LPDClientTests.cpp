/*
 * Runs the LPD client against a scripted printer on the loopback address and checks the bytes it
 * sends and the result it reports. A job goes out as five pieces: queue command, control file
 * command, control file, data command and data. The client needs a zero byte in answer to each
 * before it sends the next, and the script can refuse, stay silent or close at a chosen step. The
 * remaining tests cover how names are cleaned and cut, the lines of the control file, and the
 * three-digit job numbers that tie a job's two file names together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "BrevantoPrintServer/delivery/LPDClient.h"
#include "BrevantoPrintServer/delivery/LocalIdentity.h"
#include "ScriptedPeer.h"

namespace brevanto::server {
namespace {

using namespace std::chrono_literals;
using namespace LPDClient;
using testsupport::PeerConnection;
using testsupport::ScriptedPeer;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::chrono::system_clock::time_point at(std::int64_t seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

TEST(LPDNames, queueJobNumberHostPartAndSanitising) {
    // A queue name that is empty or only blanks falls back to "raw".
    EXPECT_EQ(lpdQueueName(""), "raw");
    EXPECT_EQ(lpdQueueName("   "), "raw");
    // Outer blanks are trimmed before the rest is cleaned, so they don't become underscores;
    // blanks inside the name stay and "#" is replaced.
    EXPECT_EQ(lpdQueueName("  Label Printer #1 "), "Label Printer _1");
    EXPECT_EQ(lpdQueueName(std::string(40, 'q')), std::string(31, 'q'));
    // The number is the last three digits of the time in seconds, with zeros kept: 1700000007
    // gives "007", not "7".
    EXPECT_EQ(lpdJobNumber(at(1'700'000'123)), "123");
    EXPECT_EQ(lpdJobNumber(at(1'700'000'007)), "007");
    EXPECT_EQ(lpdHostPart("studio.local"), "studio");
    // Leading dots are skipped, so the first non-empty label is used; a name with no label at all
    // gives "mac".
    EXPECT_EQ(lpdHostPart(".studio.local"), "studio");
    EXPECT_EQ(lpdHostPart(""), "mac");
    EXPECT_EQ(lpdHostPart("..."), "mac");
    // Any script's letters, marks and digits stay; limits count characters.
    EXPECT_EQ(sanitizeLPDText("Étiquettes-Łódź_1.é", 99), "Étiquettes-Łódź_1.é");
    // Each unwanted character becomes one underscore. The line feed has to go because it ends a
    // line in the control file.
    EXPECT_EQ(sanitizeLPDText("a/b\\c;d\n", 99), "a_b_c_d_");
    // Each "é" takes two bytes in UTF-8, so a limit of 3 keeps six bytes here and never cuts a
    // character in half.
    EXPECT_EQ(sanitizeLPDText("ééééé", 3), "ééé");
    EXPECT_EQ(sanitizeLPDText("user@example", 31), "user_example");
    EXPECT_EQ(sanitizeLPDText(std::string(40, 'u'), 31), std::string(31, 'u'));
}

TEST(LPDNames, controlFileLines) {
    // The title appears twice, in the J and N lines, and the data file name twice, in the l and U
    // lines. The "@" in the user name is replaced on the way.
    EXPECT_EQ(buildLPDControlFile("studio", "anna@shop", "Print Job", "dfA123studio"),
              "Hstudio\nPanna_shop\nJPrint Job\nNPrint Job\nldfA123studio\nUdfA123studio\n");
    const std::string long_(200, 't');
    const std::string control = buildLPDControlFile("h", "u", long_, "d");
    EXPECT_NE(control.find("\nJ" + std::string(99, 't') + "\n"), std::string::npos);
    EXPECT_NE(control.find("\nN" + std::string(131, 't') + "\n"), std::string::npos);
}

// What a printer that acknowledges everything received, piece by piece.
struct Received {
    std::string queueCommand, controlCommand, controlFile, dataCommand, data;
};

// A printer that reads each piece and answers it with the next of `answers`:
// a byte, or -1 for silence (then waits for the client to leave), -2 to close.
ScriptedPeer lpdPrinter(Received& got, std::vector<int> answers) {
    // The script holds got by reference, so the caller's Received must outlive the peer; the tests
    // declare it first for that reason. The answers are copied because the parameter is gone once
    // this function returns.
    return ScriptedPeer([&got, answers](PeerConnection& c) {
        std::size_t controlSize = 0, dataSize = 0;
        for (std::size_t step = 0; step < 5; ++step) {
            std::optional<std::string> piece;
            switch (step) {
            case 0: piece = c.readThrough('\n'); if (piece) got.queueCommand = *piece; break;
            case 1:
                piece = c.readThrough('\n');
                // Skips the command byte and lets stoul stop at the blank, so a command byte
                // followed by "53 cfA123host" gives 53.
                if (piece) { got.controlCommand = *piece; controlSize = std::stoul(piece->substr(1)); }
                break;
            // One more than the announced size, because the zero byte that ends the file isn't
            // counted in it.
            case 2: piece = c.readExactly(controlSize + 1); if (piece) got.controlFile = *piece; break;
            case 3:
                piece = c.readThrough('\n');
                if (piece) { got.dataCommand = *piece; dataSize = std::stoul(piece->substr(1)); }
                break;
            case 4: piece = c.readExactly(dataSize + 1); if (piece) got.data = *piece; break;
            }
            // The client left before sending this piece, so the script ends and the later fields
            // stay empty.
            if (!piece) return;
            // Steps past the end of the list are acknowledged. An empty list accepts the whole
            // job, and {0, 2} refuses the control file command.
            const int answer = step < answers.size() ? answers[step] : 0;
            if (answer == -2) return;
            // Reading on holds the connection open until the client gives up, which makes it see
            // silence and not a close.
            if (answer == -1) { c.readToEnd(); return; }
            c.write(std::string(1, static_cast<char>(answer)));
        }
    });
}

TEST(LPDClient, sendsTheFiveAcknowledgedPiecesOfAReceiveJob) {
    Received got;
    auto printer = lpdPrinter(got, {});
    std::vector<std::uint8_t> job(1024);
    // The pattern wraps at 256 and, 7 being odd, passes through every byte value. Zeros and line
    // feeds inside the data must therefore get through without ending it.
    for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i * 7);
    // The blank queue and the empty job name bring in the defaults "raw" and "Print Job" checked
    // below.
    const auto r = sendLPDJob(job, "127.0.0.1", printer.port(), "  ", "", 5s);
    printer.finish();
    EXPECT_EQ(r, (DeliveryResult{true, "sent 1024 bytes to queue “raw”"}));

    EXPECT_EQ(got.queueCommand, "\x02raw\n");
    // "\x02<size> cfA<nnn><host>\n", then the file and a 0 byte.
    ASSERT_GE(got.controlCommand.size(), 3u);
    const auto blank = got.controlCommand.find(' ');
    ASSERT_NE(blank, std::string::npos);
    // Takes what lies between the blank and the final line feed. With 15 bytes in all and the
    // blank at index 3, that is 15 - 3 - 2 = 10 characters.
    const std::string controlName = got.controlCommand.substr(blank + 1, got.controlCommand.size() - blank - 2);
    EXPECT_EQ(controlName.substr(0, 3), "cfA");
    // The number can't be known beforehand, so it is read from the control file name and then
    // required in the data file name too.
    const std::string number = controlName.substr(3, 3);
    const std::string host = lpdHostPart(systemHostName());
    EXPECT_EQ(controlName, "cfA" + number + host);
    const std::string dataName = "dfA" + number + host;
    const std::string control = buildLPDControlFile(host, loginName(), "Print Job", dataName);
    EXPECT_EQ(got.controlCommand, std::string("\x02") + std::to_string(control.size()) + " " + controlName + "\n");
    EXPECT_EQ(got.controlFile, control + std::string(1, '\0'));
    EXPECT_NE(control.find("JPrint Job\nNPrint Job\n"), std::string::npos);
    // The literal is split because a hex escape takes in all hex digits that follow; unsplit,
    // "1024" would become part of it.
    EXPECT_EQ(got.dataCommand, "\x03" "1024 " + dataName + "\n");
    EXPECT_EQ(got.data, std::string(job.begin(), job.end()) + std::string(1, '\0'));
}

TEST(LPDClient, refusalSilenceAndAnEarlyCloseEndTheJobAtTheirStep) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        std::string message;
    };
    // The position in answers is the step that gets it, and the message must name the piece of
    // that step. In {0, 0, 0, 255} three pieces pass and the data command is refused; 255 must
    // come back as 255, not as a negative number.
    const Case cases[] = {
        {"queue refused", {1}, "queue “Labels”: the printer refused it (code 1)"},
        {"control file refused", {0, 2}, "control file: the printer refused it (code 2)"},
        {"data file refused", {0, 0, 0, 255}, "data file: the printer refused it (code 255)"},
        {"silent after the control file data", {0, 0, -1}, "control file data: no answer from the printer"},
        {"closed after the queue command", {-2}, "queue “Labels”: no answer from the printer"},
        {"closed after the data", {0, 0, 0, 0, -2}, "data: no answer from the printer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Received got;
        auto printer = lpdPrinter(got, c.answers);
        const auto started = std::chrono::steady_clock::now();
        const auto r = sendLPDJob(bytes("^XA^XZ"), "127.0.0.1", printer.port(), "Labels", "label", 1.5s);
        const auto took = std::chrono::steady_clock::now() - started;
        printer.finish();
        EXPECT_EQ(r, (DeliveryResult{false, c.message}));
        // A close or a refusal is seen at once; silence lasts the limit, not
        // much longer.
        const bool silent = std::find(c.answers.begin(), c.answers.end(), -1) != c.answers.end();
        if (silent) {
            // Slightly under the 1.5 s limit, to leave room for timer slack.
            EXPECT_GE(took, 1400ms);
        }
        // A refusal or close must be noticed before the limit could have run out, otherwise it
        // would look the same as a timeout.
        EXPECT_LT(took, silent ? 5s : 1400ms);
        if (c.answers == std::vector<int>{1}) {
            EXPECT_TRUE(got.controlCommand.empty()) << "nothing after a refusal";
        }
    }
}

// Four jobs in the same second used to share one control-file name, and a
// spooler kept one of them while all four reported success.
TEST(LPDClient, jobsOneAfterAnotherHaveDistinctFileNames) {
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        Received got;
        auto printer = lpdPrinter(got, {});
        EXPECT_TRUE(sendLPDJob(bytes("^XA^XZ"), "127.0.0.1", printer.port(), "raw", "label", 5s).success);
        printer.finish();
        const auto blank = got.controlCommand.find(' ');
        ASSERT_NE(blank, std::string::npos);
        names.push_back(got.controlCommand.substr(blank + 1));
        // The control name starts with "cfA", so its number sits at positions 3 to 5. The data
        // file of the same job must carry the same one.
        EXPECT_NE(got.dataCommand.find("dfA" + names.back().substr(3, 3)), std::string::npos);
    }
    // Sorting puts equal names side by side, the only place where unique finds them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST(LPDJobNumber, numbersOfJobsInFlightAreNeverHandedOutTwice) {
    // A number stays taken for as long as its JobNumber lives, so the vector keeps all of them in
    // flight.
    std::vector<JobNumber> inFlight;
    std::set<std::string> seen;
    // Three digits allow 1000 numbers, 000 to 999, so this loop leaves exactly one free. A failed
    // insert would mean a number was handed out twice.
    for (int i = 0; i < 999; ++i) {
        inFlight.push_back(JobNumber::take());
        EXPECT_EQ(inFlight.back().text().size(), 3u);
        EXPECT_TRUE(seen.insert(inFlight.back().text()).second) << inFlight.back().text();
    }
    // One number is left, and the counter finds it wherever it is.
    const std::string last = JobNumber::take().text();
    EXPECT_FALSE(seen.contains(last));
    // It went with its job: the next in-flight job may have it again, and
    // only it.
    const std::string freed = inFlight[500].text();
    { auto gone = std::move(inFlight[500]); }
    std::set<std::string> next;
    // Each temporary gives its number back at the end of the statement, yet the set must end up
    // with both. The search therefore moves on from the last number and doesn't restart at the
    // first free one.
    for (int i = 0; i < 2; ++i) next.insert(JobNumber::take().text());
    EXPECT_EQ(next, (std::set<std::string>{freed, last}));
}

TEST(LPDClient, aPortNobodyListensOnCannotBeConnectedTo) {
    testsupport::LoopbackPort closed; // bound, not listening: refuses
    const auto r = sendLPDJob(bytes("x"), "127.0.0.1", closed.port(), "", "", 2s);
    // A failed connection is reported with host and port, unlike the later steps, which name the
    // piece that got no answer.
    EXPECT_EQ(r, (DeliveryResult{false, "couldn't connect to 127.0.0.1:" + std::to_string(closed.port())}));
}

} // namespace
} // namespace brevanto::server
