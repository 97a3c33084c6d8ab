/*
 * Tests the IPP print client from the address it forms to the answer it judges. Target::make turns
 * a device URI and a queue into an address, two builders turn that and the job into request bytes,
 * and the response parser is fed answers whole, byte by byte, flooded and mutated. The later tests
 * send jobs with sendIPPJob to scripted printers on loopback, plain or over TLS. Those tests
 * finish the peer before they look at what it recorded, because its script runs alongside the
 * client.
 */
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <random>

#include "BrevantoPrintServer/delivery/IPPPrintClient.h"
#include "BrevantoPrintServer/delivery/LocalIdentity.h"
#include "BrevantoPrintServer/testsupport/TestCertificates.h"
#include "ScriptedPeer.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

using namespace std::chrono_literals;
using namespace IPPPrintClient;
using testsupport::PeerConnection;
using testsupport::ScriptedPeer;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string text(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

TEST(IPPTarget, schemesPortsPathsAndBracketedAddresses) {
    struct Case {
        const char* uri;
        const char* queue;
        std::optional<Target> target;
    };
    // A queue that isn't blank replaces the URI's path, so /ipp/print with queue2 gives /queue2,
    // while a queue of spaces leaves /printers/dock alone. With neither, the path is /ipp/print.
    // The port defaults to 631 for the secure schemes too. An IPv6 address keeps its brackets in
    // the printer URI and loses them in the host to connect to. Port 70000 is past 65535, a space
    // can't stand in a path and %2 is half an escape, so those give no target.
    const Case cases[] = {
        {"ipp://192.168.1.30", "",
         Target{"ipp://192.168.1.30:631/ipp/print", {"http", "192.168.1.30", 631, "/ipp/print"}, false}},
        {"ipps://printhost:8443/ipp/print", "queue2",
         Target{"ipps://printhost:8443/queue2", {"https", "printhost", 8443, "/queue2"}, true}},
        {"printhost", "", Target{"ipp://printhost:631/ipp/print", {"http", "printhost", 631, "/ipp/print"}, false}},
        {"socket://printhost", "", Target{"ipp://printhost:631/ipp/print", {"http", "printhost", 631, "/ipp/print"}, false}},
        {"HTTPS://printhost", "", Target{"ipps://printhost:631/ipp/print", {"https", "printhost", 631, "/ipp/print"}, true}},
        {"ipp://printhost", "/printers/label",
         Target{"ipp://printhost:631/printers/label", {"http", "printhost", 631, "/printers/label"}, false}},
        {"ipp://printhost/printers/dock", "   ",
         Target{"ipp://printhost:631/printers/dock", {"http", "printhost", 631, "/printers/dock"}, false}},
        {"ipp://[fe80::1]", "", Target{"ipp://[fe80::1]:631/ipp/print", {"http", "fe80::1", 631, "/ipp/print"}, false}},
        {"ipp://[fe80::1]:8631/ipp", "", Target{"ipp://[fe80::1]:8631/ipp", {"http", "fe80::1", 8631, "/ipp"}, false}},
        // A port that is no number stays part of the host, which no address
        // can carry.
        {"  ipp://printhost:abc ", "", std::nullopt},
        {"   ", "", std::nullopt},
        {"ipp://", "", std::nullopt},
        {"ipp://:631/ipp/print", "", std::nullopt},
        {"ipp://printhost:70000", "", std::nullopt},
        {"ipp://printhost", "my queue", std::nullopt},
        {"ipp://printhost/a%2", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.uri) + " | " + c.queue);
        EXPECT_EQ(Target::make(c.uri, c.queue), c.target);
    }
}

TEST(IPPRequest, printJobBytesAndHTTPHeaders) {
    const auto target = *Target::make("ipp://192.168.1.30", "");
    // The last two arguments are the job name and the user name; both are empty here, so the
    // defaults "Print Job" and "user" must appear below.
    const auto ipp = buildPrintJobRequest(bytes("^XA^XZ"), target, "", "");
    // The explicit length keeps the zero bytes, as the literal would otherwise end after two. The
    // nine bytes are version 1.1, operation 2 (Print-Job), request id 1 and the tag that opens the
    // operation attributes.
    std::string expected = std::string("\x01\x01\x00\x02\x00\x00\x00\x01\x01", 9);
    // An attribute is its tag, then name and value, each behind a two-byte length with the high
    // byte first: "printer-uri" has 11 characters, so 00 0B goes before it.
    auto attr = [&](char tag, std::string_view name, std::string_view value) {
        expected.push_back(tag);
        expected.push_back(static_cast<char>(name.size() >> 8));
        expected.push_back(static_cast<char>(name.size() & 0xFF));
        expected += name;
        expected.push_back(static_cast<char>(value.size() >> 8));
        expected.push_back(static_cast<char>(value.size() & 0xFF));
        expected += value;
    };
    // The order counts: the comparison covers the whole request, and IPP wants the charset first
    // and the language second.
    attr(0x47, "attributes-charset", "utf-8");
    attr(0x48, "attributes-natural-language", "en");
    attr(0x45, "printer-uri", "ipp://192.168.1.30:631/ipp/print");
    attr(0x42, "requesting-user-name", "user");
    attr(0x42, "job-name", "Print Job");
    attr(0x49, "document-format", "application/octet-stream");
    // Byte 3 ends the attributes. The document follows without a length of its own, so its end is
    // known only from the HTTP Content-Length.
    expected += "\x03^XA^XZ";
    EXPECT_EQ(text(ipp), expected);

    EXPECT_EQ(text(buildHTTPRequest(ipp, target)), "POST /ipp/print HTTP/1.1\r\n"
                                                   "Host: 192.168.1.30:631\r\n"
                                                   "User-Agent: BrevantoPrint\r\n"
                                                   "Content-Type: application/ipp\r\n"
                                                   "Content-Length: " + std::to_string(ipp.size()) + "\r\n"
                                                   "Connection: close\r\n\r\n" + expected);
    // An empty body will do here, as only the request line and the Host header are compared.
    const auto secure = *Target::make("ipps://printhost:8443/ipp/print", "queue2");
    EXPECT_TRUE(text(buildHTTPRequest({}, secure)).starts_with("POST /queue2 HTTP/1.1\r\nHost: printhost:8443\r\n"));
    // An IPv6 literal is bracketed in the Host header, as HTTP needs it.
    const auto v6 = *Target::make("ipp://[fe80::1]/ipp/print/", "");
    EXPECT_TRUE(text(buildHTTPRequest({}, v6)).starts_with("POST /ipp/print HTTP/1.1\r\nHost: [fe80::1]:631\r\n"));

    // A name longer than its 16-bit length field is cut on a character
    // boundary rather than overflowing it.
    const std::string longName = std::string(65'534, 'n') + "é";
    // The name has 65,534 + 2 = 65,536 bytes, one more than the length field can hold. Cutting at
    // 65,535 would leave half of the é, so the whole character goes and 65,534 bytes remain.
    const auto big = buildPrintJobRequest({}, target, longName, "anna");
    const std::string all = text(big);
    const auto at = all.find("job-name");
    ASSERT_NE(at, std::string::npos);
    // The value's length follows the eight bytes of "job-name". The casts matter where char is
    // signed: 65,534 is FF FE, and both bytes would otherwise turn negative.
    const auto length = (static_cast<unsigned char>(all[at + 8]) << 8) | static_cast<unsigned char>(all[at + 9]);
    EXPECT_EQ(length, 65'534);
    EXPECT_NE(all.find("requesting-user-name\x00\x04" "anna", 0), std::string::npos);
}

TEST(HTTPResponse, lengthsChunksAndCloseDelimitedBodies) {
    struct Case {
        const char* what;
        std::string bytes;
        // Whether the peer has closed. It decides what a short body means: 4 of 9 promised bytes
        // are a reason to wait while this is false and become the answer once it is true.
        bool finished;
        // None while more bytes are needed, and also when the bytes can't become an answer at all.
        std::optional<HTTPResponse> result;
    };
    auto r = [](int status, std::string_view body) { return HTTPResponse{status, bytes(body)}; };
    // A reached length or the zero chunk ends the body at once; with neither, the close does. In
    // the chunked case "4;x=y" brings abcd and "2" brings ef, and the line "0" completes abcdef
    // without the blank line that usually follows. At the close a body cut short of its length is
    // kept, but an incomplete chunk is dropped whole: ab stays and the lone c of a 4-byte chunk
    // goes.
    const Case cases[] = {
        {"no header end yet", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", false, std::nullopt},
        {"no header end at the close", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", true, std::nullopt},
        {"bare line feeds never end the headers", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", true, std::nullopt},
        {"no status code", "HTTP/1.1\r\n\r\n", true, std::nullopt},
        {"status not a number", "HTTP/1.1 OK\r\n\r\n", true, std::nullopt},
        {"blanks between the pieces", "HTTP/1.1   404  Not Found\r\n\r\n", true, r(404, "")},
        {"length reached, later bytes ignored", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n123456789XYZ", false,
         r(200, "123456789")},
        {"length not reached", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n1234", false, std::nullopt},
        {"length not reached at the close", "HTTP/1.1 200 OK\r\ncontent-length:9\r\n\r\n1234", true, r(200, "1234")},
        {"length that is no number counts as absent", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nabc", true,
         r(200, "abc")},
        {"later header replaces earlier", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nCONTENT-LENGTH: 4\r\n\r\nabcdef",
         false, r(200, "abcd")},
        {"chunked in any case, with extensions",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, CHUNKED\r\n\r\n4;x=y\r\nabcd\r\n2\r\nef\r\n0\r\n", false,
         r(200, "abcdef")},
        {"chunk not complete", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab", false, std::nullopt},
        {"chunks so far at the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n4\r\nc", true,
         r(200, "ab")},
        {"bad chunk size at the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\n", true,
         r(200, "ab")},
        {"close-delimited waits", "HTTP/1.1 200 OK\r\n\r\nabc", false, std::nullopt},
        {"close-delimited at the close", "HTTP/1.1 200 OK\r\n\r\nabc", true, r(200, "abc")},
        {"an interim 100 is the answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         true, r(100, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseHTTPResponse(bytes(c.bytes), c.finished), c.result);
        // The same bytes one at a time, as a slow peer sends them.
        HTTPResponseReader reader;
        for (const char b : c.bytes) reader.add(bytes(std::string_view(&b, 1)));
        // finish tells the reader that the peer has closed, while response asks for what is
        // complete so far. Either must agree with the parse in one go, wherever the bytes were
        // split.
        EXPECT_EQ(c.finished ? reader.finish() : reader.response(), c.result);
    }
}

// Chunk extensions are the one part of a chunked answer with no length of
// their own: a peer that sends them without end gets the body so far as its
// answer, and the reader holds no more than its caps while it reads.
TEST(HTTPResponse, endlessChunkExtensionsEndTheBody) {
    // One whole chunk, then the size line of a second one whose extension never reaches its line
    // end.
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n1;";
    HTTPResponseReader reader;
    reader.add(bytes(head));
    const std::string flood(64 * 1024, 'x');
    // A reader that waited for the end of the line would take all 160 pieces and still have no
    // answer for the check below.
    for (int i = 0; i < 160 && !reader.response(); ++i) reader.add(bytes(flood)); // up to 10 MiB
    EXPECT_EQ(reader.response(), (HTTPResponse{200, bytes("abcd")}));

    // Long but finite extensions on many small chunks: every byte once, and
    // only the chunks' data kept.
    std::string many = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // With the size digit, the semicolon and the line end, each chunk line has maxChunkLineBytes -
    // 4 bytes, just within the cap, so none of them ends the body early.
    const std::string extension = ";" + std::string(HTTPResponseReader::maxChunkLineBytes - 8, 'e');
    for (int i = 0; i < 2000; ++i) many += "1" + extension + "\r\nz\r\n";
    many += "0\r\n\r\n";
    // The peer counts as still connected, so it is the zero chunk that must complete the 2000
    // bytes.
    EXPECT_EQ(parseHTTPResponse(bytes(many), false), (HTTPResponse{200, bytes(std::string(2000, 'z'))}));
}

TEST(HTTPResponse, neverKeepsMoreThanItsCapsWhateverThePeerClaims) {
    // A huge length or chunk: the cap's worth is the answer, at once.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n";
    std::string all = head + std::string(maxBodyBytes + 10, 'b');
    auto r = parseHTTPResponse(bytes(all), false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.size(), maxBodyBytes);
    // Twelve hex digits fit in 64 bits, so this size is read as a number and the body cap is what
    // stops it, unlike the 24 digits further down.
    all = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\n" + std::string(maxBodyBytes, 'c');
    r = parseHTTPResponse(bytes(all), false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.size(), maxBodyBytes);
    // A chunk size beyond 64 bits does not read as a number.
    all = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFFFFFF\r\nabc";
    // The unreadable size ends the body before its first byte, yet the status already read is
    // kept.
    EXPECT_EQ(parseHTTPResponse(bytes(all), true), (HTTPResponse{200, {}}));
    // Headers that never end are not searched past their cap.
    all = "HTTP/1.1 200 OK\r\n" + std::string(maxHeaderBytes, 'h') + "\r\n\r\n";
    // The blank line is there, but it lies behind more than maxHeaderBytes of headers, so there is
    // no answer even at the close.
    EXPECT_EQ(parseHTTPResponse(bytes(all), true), std::nullopt);
}

// Random mutations of real answers: every outcome keeps within the caps and
// a complete answer stays complete when more bytes follow it.
TEST(HTTPResponse, fuzzedAnswers) {
    const std::string seeds[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n\x01\x01\x00\x00\x00\x00\x00\x01\x03",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3;e\r\nxyz\r\n0\r\n\r\n",
        "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody until close",
        "HTTP/1.1 426 Upgrade Required\r\nUpgrade: TLS/1.2\r\nContent-Length: 0\r\n\r\n",
    };
    // The fixed seed gives the same mutations on every run, so a failure can be repeated.
    std::mt19937 rng(26);
    const std::string alphabet = "0123456789abcdefABCDEF:; \r\n\x00\xff-+xX";
    for (int round = 0; round < 20'000; ++round) {
        std::string s = seeds[rng() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(rng() % 6);
        // An erase or a cut at position 0 can empty the string, and the modulo below would then
        // divide by zero.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const std::size_t at = rng() % s.size();
            switch (rng() % 4) {
            case 0: s[at] = alphabet[rng() % alphabet.size()]; break;
            case 1: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
            case 2: s.erase(at, 1 + rng() % 3); break;
            case 3: s = s.substr(0, at); break;
            }
        }
        for (bool finished : {false, true}) {
            auto r = parseHTTPResponse(bytes(s), finished);
            if (!r) continue;
            // Taking the framing away can only shorten the input, so a body longer than it would
            // mean bytes counted twice.
            ASSERT_LE(r->body.size(), std::min(s.size(), maxBodyBytes)) << s;
            // Checked only before the close: an answer that is complete while the peer may still
            // send must not change with later bytes, whereas a body ended by the close would
            // rightly grow.
            if (!finished) {
                auto later = parseHTTPResponse(bytes(s + "trailing"), false);
                ASSERT_TRUE(later) << s;
                ASSERT_EQ(*later, *r) << s;
            }
        }
    }
}

// Builds the shortest IPP answer, ten bytes: version 1.1, the status with its high byte first
// (0x0400 gives 04 00), request id 1, and the tags that open and end an attribute group with
// nothing in it.
std::string ippAnswer(std::uint16_t status) {
    std::string s = "\x01\x01";
    s.push_back(static_cast<char>(status >> 8));
    s.push_back(static_cast<char>(status & 0xFF));
    s += std::string("\x00\x00\x00\x01\x01\x03", 6);
    return s;
}

// An HTTP peer: reads the request to its end, then answers with `pieces`
// (each after a short pause), then, when `holdOpen`, keeps the connection
// open until the client leaves.
struct HTTPPeer {
    // Written by the peer's script, so it is declared before the peer: it exists before the script
    // can run and outlives it. It stays empty if the client leaves before its headers end.
    std::string request;
    ScriptedPeer peer;
    HTTPPeer(std::vector<std::string> pieces, bool holdOpen)
        : peer([this, pieces, holdOpen](PeerConnection& c) {
              auto head = c.readThrough('\n');
              std::string all = head.value_or("");
              // The headers are read line by line because the body's length isn't known until the
              // blank line.
              while (all.find("\r\n\r\n") == std::string::npos) {
                  auto line = c.readThrough('\n');
                  if (!line) return;
                  all += *line;
              }
              const auto at = all.find("Content-Length: ");
              // 16 is the length of "Content-Length: ", and stoul stops at the carriage return
              // after the digits.
              const std::size_t length = at == std::string::npos ? 0 : std::stoul(all.substr(at + 16));
              // The body is taken in full before answering, since closing a socket with unread
              // data can reset the connection and lose the answer.
              all += c.readExactly(length).value_or("");
              request = all;
              for (const auto& p : pieces) {
                  // The pause makes it likely that each piece reaches the client in a read of its
                  // own.
                  std::this_thread::sleep_for(30ms);
                  c.write(p);
              }
              // This returns when the client closes, so a client that waits for the printer to
              // close first would sit here until its own limit.
              if (holdOpen) c.readToEnd();
          }) {}
    Target target() const { return *Target::make("ipp://127.0.0.1:" + std::to_string(peer.port()), ""); }
};

TEST(IPPPrintClient, answersAreReadAsSoonAsTheyAreCompleteAndJudgedByTheirStatus) {
    // 0x0001 is one of IPP's success codes, so a client that took only zero for success would fail
    // the first two cases.
    const std::string ok = ippAnswer(0x0001);
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        bool holdOpen;
        DeliveryResult result;
    };
    // The first case splits the ten-byte answer into two chunks of five, so even the IPP header
    // has to be put together again. In the refused case the length of 12 takes in two bytes of
    // "more", which must not disturb the status. The interim 100 is taken as the final answer,
    // although a good one follows. The "6 bytes" of the success message count the document ^XA^XZ,
    // not the request around it.
    const Case cases[] = {
        {"chunks in pieces, connection kept open",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\n" + ok.substr(0, 5),
          "\r\n" + std::to_string(ok.size() - 5) + "\r\n" + ok.substr(5) + "\r\n", "0\r\n"},
         true,
         {true, "sent 6 bytes by IPP"}},
        {"length reached, connection kept open",
         {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(ok.size()) + "\r\n\r\n" + ok}, true,
         {true, "sent 6 bytes by IPP"}},
        {"refused by IPP status",
         {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n" + ippAnswer(0x0400) + "more"}, false,
         {false, "the printer refused the job (IPP status 0x0400)"}},
        {"HTTP error", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, false,
         {false, "the printer answered HTTP 404"}},
        {"upgrade required", {"HTTP/1.1 426 Upgrade Required\r\nContent-Length: 0\r\n\r\n"}, false,
         {false, "the printer answered HTTP 426"}},
        {"headers and no body", {"HTTP/1.1 200 OK\r\n\r\n"}, false, {false, "the printer's answer wasn't IPP"}},
        {"an interim 100 first", {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n" + ok}, false,
         {false, "the printer answered HTTP 100"}},
        {"bare line feeds", {"HTTP/1.1 200 OK\nContent-Length: 0\n\n"}, false, {false, "couldn't reach the printer"}},
        {"silence", {}, false, {false, "couldn't reach the printer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HTTPPeer printer(c.pieces, c.holdOpen);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(sendIPPJob(bytes("^XA^XZ"), printer.target(), "label", 2s), c.result);
        // A complete answer does not wait for the close.
        if (c.holdOpen) {
            EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
        }
        // The peer has to be done before its request is read below, as its script writes that
        // string.
        printer.peer.finish();
        // Even the cases that end in "couldn't reach the printer" got the whole request out first;
        // what they lacked was a usable answer.
        EXPECT_NE(printer.request.find("POST /ipp/print HTTP/1.1\r\n"), std::string::npos) << printer.request;
    }
}

TEST(IPPPrintClient, aPrinterFloodingChunkExtensionsIsReadNoFurtherThanItsAnswer) {
    const std::string ok = ippAnswer(0x0001);
    // The chunk size A below is written by hand and is right only for ten bytes.
    ASSERT_EQ(ok.size(), 10u);
    // The first chunk holds the whole IPP answer. The second one's size line then runs on for 32
    // MiB without a line end.
    HTTPPeer printer({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n" + ok + "\r\n1;",
                      std::string(32 << 20, 'x')},
                     false);
    // The job counts as sent because the body so far already carries a good status. The long limit
    // keeps the flood itself from being what ends the read on a slow machine.
    EXPECT_EQ(sendIPPJob(bytes("^XA^XZ"), printer.target(), "label", 20s), (DeliveryResult{true, "sent 6 bytes by IPP"}));
    printer.peer.finish();
}

TEST(IPPPrintClient, aSilentPrinterHoldsEachPhaseNoLongerThanTheLimit) {
    // Accepts, reads the request, and never answers.
    testsupport::LoopbackPort port;
    // The system completes the connection from the backlog without an accept call, so the client
    // connects, sends and then waits in vain.
    port.listen();
    const Target target = *Target::make("ipp://127.0.0.1:" + std::to_string(port.port()), "");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(sendIPPJob(bytes("x"), target, "", 0.5s), (DeliveryResult{false, "couldn't reach the printer"}));
    const auto took = std::chrono::steady_clock::now() - started;
    // Slightly less than the 0.5 s limit, to allow for timer rounding. The upper bound leaves room
    // for several phases that each get the limit anew.
    EXPECT_GE(took, 450ms);
    EXPECT_LT(took, 3s);
    testsupport::LoopbackPort closed;
    // This port never listens, so the connection is refused, and the message is the same as for a
    // silent printer.
    EXPECT_EQ(sendIPPJob(bytes("x"), *Target::make("127.0.0.1:" + std::to_string(closed.port()), ""), "", 2s),
              (DeliveryResult{false, "couldn't reach the printer"}));
}

// A TLS printer on loopback with the given keys, answering one Print-Job.
class TLSPrinter {
public:
    // With `hangUp`, it closes as soon as the handshake is done.
    explicit TLSPrinter(const std::filesystem::path& keys, bool hangUp = false)
        : peer_([this, keys, hangUp](PeerConnection& c) {
              SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
              SSL_CTX_use_certificate_chain_file(ctx, (keys / "localhost.crt").c_str());
              SSL_CTX_use_PrivateKey_file(ctx, (keys / "localhost.key").c_str(), SSL_FILETYPE_PEM);
              SSL* ssl = SSL_new(ctx);
              // OpenSSL doesn't take over a descriptor set this way, so freeing the session below
              // leaves the socket to the connection object.
              SSL_set_fd(ssl, c.fd());
              // This fails when the client rejects the certificate, and received_ then stays
              // empty.
              const bool accepted = SSL_accept(ssl) == 1;
              // No TLS shutdown is sent here: the session is freed and the script ends while the
              // client may still be writing.
              if (accepted && hangUp) {
                  received_ = "hung up";
              } else if (accepted) {
                  std::string in;
                  char buf[4096];
                  int n;
                  // The document comes last in the request, so seeing ^XA means that the headers
                  // have arrived, however the data was split. A job without ^XA would keep this
                  // loop reading until the client leaves.
                  while (in.find("^XA") == std::string::npos && (n = SSL_read(ssl, buf, sizeof buf)) > 0)
                      in.append(buf, static_cast<std::size_t>(n));
                  received_ = in;
                  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n" + ippAnswer(0);
                  SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
                  SSL_shutdown(ssl);
              }
              SSL_free(ssl);
              SSL_CTX_free(ctx);
          }) {}
    std::uint16_t port() const { return peer_.port(); }
    std::string received() {
        // Waits for the script to end before reading the string it writes, so call this after the
        // job has been sent.
        peer_.finish();
        return received_;
    }

private:
    // Declared before peer_ so that it exists before the script can write to it.
    std::string received_;
    ScriptedPeer peer_;
};

TEST(IPPPrintClient, tlsWithTheSystemsTrustAcceptsOnlyCertificatesItTrusts) {
    test::TempDir dir;
    const auto certs = testsupport::makeTestCertificates(dir.path());
    if (HasFatalFailure()) return;
    // Has to be in place before the first job, as sendIPPJob takes no trust settings; it is what
    // sets the signed keys apart from the self-signed ones.
    testsupport::TrustOnly trust(certs.authority);
    // A certificate lists DNS names and IP addresses as different kinds of entries, so both forms
    // of the host are tried.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        TLSPrinter printer(certs.signedKeys);
        const auto target = *Target::make(std::string("ipps://") + host + ":" + std::to_string(printer.port()), "");
        EXPECT_EQ(sendIPPJob(bytes("^XA^XZ"), target, "label", 5s), (DeliveryResult{true, "sent 6 bytes by IPP"}));
        EXPECT_NE(printer.received().find("POST /ipp/print HTTP/1.1\r\n"), std::string::npos);
    }
    {
        // A printer that hangs up while a large job goes out fails the job
        // and nothing else.
        TLSPrinter printer(certs.signedKeys, true);
        const auto target = *Target::make("ipps://localhost:" + std::to_string(printer.port()), "");
        // 16 MiB is more than the socket buffers usually hold, so the client is still writing when
        // the connection goes. Such a write can raise SIGPIPE, which by default would end the
        // whole test program.
        const std::vector<std::uint8_t> big(16 * 1024 * 1024, 'z');
        EXPECT_EQ(sendIPPJob(big, target, "label", 5s), (DeliveryResult{false, "couldn't reach the printer"}));
        // Shows that the handshake had succeeded, so the failure came from the broken connection
        // and not from the certificate.
        EXPECT_EQ(printer.received(), "hung up");
    }
    {
        TLSPrinter printer(certs.selfSignedKeys);
        const auto target = *Target::make("ipps://localhost:" + std::to_string(printer.port()), "");
        EXPECT_EQ(sendIPPJob(bytes("^XA^XZ"), target, "label", 5s),
                  (DeliveryResult{false, "couldn't reach the printer"}));
        // The message alone can't tell a refused certificate from a lost connection; the empty
        // string shows that no part of the job was read by this printer.
        EXPECT_EQ(printer.received(), "");
    }
}

} // namespace
} // namespace brevanto::server
