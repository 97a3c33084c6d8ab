/*
 * Follows a link from its text to a print job: interpretDirectPrintURL parses it, URLHandler
 * routes it by scheme, and a local file goes straight into the inbox while a web address is
 * downloaded first. HandlerWorld gathers log lines and finished downloads under one mutex, and the
 * tests wait for that count before they read the log or the folders. Small loopback servers play
 * the far side, one answering in full and one stalling. The last test starts the real server
 * program and follows a job into a printer's output folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>

#include <QUrl>

#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintUtility/services/tests/LoopbackHTTPServer.h"
#include "BrevantoPrintUtility/services/tests/QtEventLoop.h"
#include "BrevantoPrintUtility/services/urls/DirectPrintDownload.h"
#include "BrevantoPrintUtility/services/urls/DirectPrintURL.h"
#include "BrevantoPrintUtility/services/urls/URLHandler.h"
#include "platform/files/Files.h"
#include "platform/process/Process.h"
#include "platform/testing/LoopbackPort.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = DirectPrintRequest::Kind;

namespace {

// With the error code passed in, a folder that doesn't exist reads as empty instead of throwing,
// which callers use to check that nothing was written. Sorting is needed because directory order
// is unspecified.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// A file that can't be read yields a marker text, so a comparison fails with a readable message
// and the test goes on.
std::string readAll(const fs::path& p) { return files::readFile(p).value_or("<unreadable>"); }

struct RecordingRouter final : AppPageRouter {
    int devices = 0;
    void openDevicesSettings() override { ++devices; }
};

// A handler over folders of the test's own, its log lines kept.
struct HandlerWorld {
    // Comes before handler, whose initialiser reads it. The mutex, the condition variable and the
    // log do too, so they outlive the handler and can still take a callback made while it is being
    // destroyed.
    DownloadLimits limits;
    test::TempDir inbox, downloads;
    RecordingRouter router;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> lines;
    int finished = 0;
    URLHandler handler{URLHandler::Environment{
        &router, inbox.path() / "inbox", downloads.path(),
        [this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        },
        [this] {
            // Runs once for each download however it ends, success, failure or refusal, so a test
            // can wait for the number of links it opened.
            std::lock_guard lock(mutex);
            ++finished;
            cv.notify_all();
        },
        limits}};

    explicit HandlerWorld(DownloadLimits l = {}) : limits(l) { test::qtApplication(); }
    // count is the total since this object was made, not the number still to come. The wait blocks
    // the test's thread without running an event loop, so the callbacks have to arrive from
    // another one. False means 30 seconds passed.
    bool waitForDownloads(int count) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 30s, [&] { return finished >= count; });
    }
    // Returns a copy made under the lock, so the caller can read it while downloads go on logging.
    // A download's line is in the log before it counts as finished, so after a wait for a single
    // download back() is that download's line.
    std::vector<std::string> log() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::vector<fs::path> jobs() const { return filesIn(inbox.path() / "inbox"); }
};

} // namespace

TEST(DirectPrintURL, Grammar) {
    const std::string home = files::homeDirectory().string();
    // fileOrAddress is compared with the job's file or with the download address, depending on
    // kind. Fields left out of a case are expected to be empty.
    struct Case {
        std::string url;
        Kind kind;
        std::string fileOrAddress, printer = {}, sender = {}, note = {};
    };
    // Keys ignore case while values keep theirs, and a value is percent-decoded as a whole or left
    // raw as a whole. A file value becomes an absolute path: "~/labels/a.pdf" goes under the home
    // folder and "Users/me/a.pdf" gains a leading slash. A url value that is an absolute address
    // wins over file, whichever scheme it has; otherwise file is used.
    const Case cases[] = {
        {"bvprint://file=~/labels/a.pdf&printer=desk", Kind::localFile, home + "/labels/a.pdf", "desk"},
        {"bvprint://file=Users/me/a.pdf", Kind::localFile, "/Users/me/a.pdf"},
        {"bvprint://FILE=%2FUsers%2FMe%2Fa%20b.pdf&Printer=Desk", Kind::localFile, "/Users/Me/a b.pdf", "Desk"},
        {"bvprint://file=/a.pdf&file=/b.pdf", Kind::localFile, "/b.pdf"},                 // a later key wins
        {"bvprint://file=/a+b=c.pdf", Kind::localFile, "/a+b=c.pdf"},                    // first "=" only, "+" kept
        {"bvprint://file=/a%zz.pdf", Kind::localFile, "/a%zz.pdf"},                      // bad escape: raw
        {"bvprint://file=/a%FF.pdf", Kind::localFile, "/a%FF.pdf"},                      // no UTF-8: raw
        {"bvprint://file=/%C3%A9t%C3%A9.pdf", Kind::localFile, "/été.pdf"},
        {"bvprint://&&file=/a.pdf&junk&sender=Shop&notify=Hi%20there&printer=", Kind::localFile, "/a.pdf", "",
         "Shop", "Hi there"},
        {"bvprint://url=http%3A%2F%2F127.0.0.1%2Fa.pdf&file=/b.pdf", Kind::download, "http://127.0.0.1/a.pdf"},
        {"bvprint://url=not%20a%20url&file=/b.pdf", Kind::localFile, "/b.pdf"},         // no URL: the file
        {"bvprint://url=relative/a.pdf&file=/b.pdf", Kind::localFile, "/b.pdf"},
        {"bvprint://url=ftp://h/a.pdf", Kind::download, "ftp://h/a.pdf"},               // refused when downloaded
        {"bvprint:file=/a.pdf", Kind::none, ""},                                        // no "//"
        {"bvprint://?file=/a.pdf", Kind::none, ""},                                     // the key is "?file"
        {"bvprint://file=", Kind::none, ""},
        {"bvprint://printer=desk", Kind::none, ""},
    };
    for (const auto& c : cases) {
        const DirectPrintRequest r = interpretDirectPrintURL(c.url);
        EXPECT_EQ(r.kind, c.kind) << c.url;
        if (c.kind == Kind::download) {
            EXPECT_EQ(r.address, c.fileOrAddress) << c.url;
        }
        if (c.kind == Kind::localFile) {
            EXPECT_EQ(r.job.file, c.fileOrAddress) << c.url;
            EXPECT_FALSE(r.job.deleteAfter);
        }
        // For Kind::none only the kind is checked, as the rest of the request has no agreed
        // content.
        if (c.kind != Kind::none) {
            EXPECT_EQ(r.job.printer, c.printer) << c.url;
            EXPECT_EQ(r.job.sender, c.sender) << c.url;
            EXPECT_EQ(r.job.note, c.note) << c.url;
            EXPECT_EQ(r.job.media, "");
        }
    }
    // The scheme comes back in lower case and needs only the colon, not the two slashes. Text
    // without a scheme gives an empty string.
    EXPECT_EQ(urlScheme("BVPRINT://file=/a"), "bvprint");
    EXPECT_EQ(urlScheme("brevantoprintcolour:devices"), "brevantoprintcolour");
    EXPECT_EQ(urlScheme("/just/a/path"), "");
}

TEST(InboxWriter, WritesTheExactJSONUnderAFreshName) {
    test::TempDir dir;
    std::vector<std::string> log;
    model::InboxJob job;
    job.file = "/home/me/Label \"1\"/été.pdf";
    job.printer = "desk";
    job.note = "for Anna";
    const auto path = writeInboxJob(job, dir.path() / "inbox", [&](std::string_view l) { log.emplace_back(l); });
    ASSERT_TRUE(path);
    // The name holds an upper-case UUID in groups of 8, 4, 4, 4 and 12 digits, so jobs written one
    // after another don't overwrite each other.
    EXPECT_TRUE(std::regex_match(path->filename().string(),
                                 std::regex("job-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json")))
        << *path;
    // Compares the text byte by byte: the order of the keys, quotes escaped with a backslash, "é"
    // left as plain UTF-8, and empty fields written out, not dropped.
    EXPECT_EQ(readAll(*path), R"({"file":"/home/me/Label \"1\"/été.pdf","printer":"desk","sender":"","note":"for Anna",)"
                              R"("deleteAfter":false,"media":""})");
    EXPECT_EQ(log, std::vector<std::string>{"[bvprint] queued /home/me/Label \"1\"/été.pdf -> desk"});
    // The server reads it back as the same job.
    auto parsed = json::parse(readAll(*path));
    ASSERT_TRUE(parsed);
    auto decoded = model::InboxJob::fromJSON(*parsed);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->file, job.file);
    EXPECT_EQ(decoded->note, job.note);

    // No printer shows as "default"; an inbox that cannot be made fails the write.
    log.clear();
    job.printer.clear();
    ASSERT_TRUE(writeInboxJob(job, dir.path() / "inbox", [&](std::string_view l) { log.emplace_back(l); }));
    EXPECT_EQ(log.back(), "[bvprint] queued /home/me/Label \"1\"/été.pdf -> default");
    // A plain file at the inbox path makes creating the folder fail, whatever rights the test runs
    // with.
    std::ofstream(dir.path() / "blocked") << "a file where the folder would be";
    EXPECT_FALSE(writeInboxJob(job, dir.path() / "blocked", [&](std::string_view l) { log.emplace_back(l); }));
    EXPECT_TRUE(log.back().starts_with("[bvprint] couldn't write inbox job: ")) << log.back();

    // A text that is no UTF-8 cannot be encoded: nothing is written or said.
    log.clear();
    // The byte FF occurs nowhere in valid UTF-8, so this path can exist on disk and still not be
    // put into JSON.
    job.file = "/a\xFF.pdf";
    EXPECT_FALSE(writeInboxJob(job, dir.path() / "other", [&](std::string_view l) { log.emplace_back(l); }));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(filesIn(dir.path() / "other").empty());
}

TEST(URLHandler, RoutesEachURLInOrderByItsScheme) {
    HandlerWorld w;
    // Mixes links to act on with ones to pass over. A foreign scheme, a bvprint link without "//"
    // and plain text are skipped without a log line, and the links after them are still handled.
    w.handler.routeURLs({"bvprint://file=/one.pdf", "https://example.invalid/x", "BVPRINT://file=/two.pdf&printer=p2",
                         "bvprint:file=/ignored.pdf", "brevantoprintcolour://devices", "nothing at all"});
    EXPECT_EQ(w.log(), (std::vector<std::string>{"[bvprint] queued /one.pdf -> default",
                                                 "[bvprint] queued /two.pdf -> p2"}));
    EXPECT_EQ(w.jobs().size(), 2u);
    EXPECT_EQ(w.router.devices, 1);
}

TEST(URLHandler, AppSchemeOpensTheDevicesSettingsOnly) {
    // One, two or three slashes, a trailing slash and any letter case lead to the same page.
    // Another page name, or none, opens nothing.
    const std::pair<const char*, int> cases[] = {
        {"brevantoprintcolour://devices", 1},  {"brevantoprintcolour:devices", 1},
        {"brevantoprintcolour://DEVICES", 1},  {"BrevantoPrintColour:///devices/", 1},
        {"brevantoprintcolour://other", 0},    {"brevantoprintcolour:", 0},
    };
    for (const auto& [url, opens] : cases) {
        // A new world for each link starts the count at 0, so one case can't hide another.
        HandlerWorld w;
        w.handler.routeURLs({url});
        EXPECT_EQ(w.router.devices, opens) << url;
    }
}

TEST(URLHandler, DownloadsFromAnHTTPServerAndQueuesTheCopy) {
    HandlerWorld w;
    test::LoopbackHTTPServer http;
    http.route("/labels/label.pdf", {200, "%PDF-1.4 label", {}});
    http.route("/moved", {302, "", {"Location: /labels/label.pdf"}});
    http.route("/noextension", {200, "^XA^XZ", {}});

    const std::string address = http.url("/labels/label.pdf");
    // The address goes in unescaped, which works because it holds no "&" that would end the value.
    // The file key is there to show that url wins.
    w.handler.routeURLs({QString::fromStdString("bvprint://url=" + address + "&printer=desk&sender=Web&file=/x.pdf")});
    ASSERT_TRUE(w.waitForDownloads(1));
    ASSERT_EQ(w.jobs().size(), 1u);
    auto job = model::InboxJob::fromJSON(*json::parse(readAll(w.jobs()[0])));
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->deleteAfter);
    EXPECT_EQ(job->printer, "desk");
    EXPECT_EQ(job->sender, "Web");
    const fs::path copy = job->file;
    // The job points to the downloaded copy, not to the address, and deleteAfter marks that copy
    // as one to remove after printing.
    EXPECT_EQ(copy.parent_path(), w.downloads.path());
    // The 36 characters are a UUID: 32 digits and 4 hyphens.
    EXPECT_TRUE(std::regex_match(copy.filename().string(), std::regex("bvprint-[0-9A-F-]{36}\\.pdf"))) << copy;
    EXPECT_EQ(readAll(copy), "%PDF-1.4 label");
    // Only the owner may read or write the copy, since a downloaded document may be private. The
    // mask leaves just the nine permission bits to compare.
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(w.log().back(), "[bvprint] queued " + copy.string() + " -> desk");

    // A redirect is followed (the name still comes from the address asked
    // for); an address without an extension gives ".dat".
    w.handler.routeURLs({QString::fromStdString("bvprint://url=" + http.url("/moved")),
                         QString::fromStdString("bvprint://url=" + http.url("/noextension"))});
    // Three in total: the first download and these two.
    ASSERT_TRUE(w.waitForDownloads(3));
    EXPECT_EQ(w.jobs().size(), 3u);
    // The names are random and the two downloads may end in either order, so the copies are
    // compared as a sorted collection of extension and content.
    std::multiset<std::string> found;
    for (const auto& f : filesIn(w.downloads.path())) found.insert(f.extension().string() + " " + readAll(f));
    EXPECT_EQ(found, (std::multiset<std::string>{".pdf %PDF-1.4 label", ".dat %PDF-1.4 label", ".dat ^XA^XZ"}));
}

TEST(URLHandler, FailedDownloadsQueueNothingAndLeaveNoFile) {
    HandlerWorld w;
    test::LoopbackHTTPServer http;
    http.route("/to-file", {302, "", {"Location: file:///etc/passwd"}});
    http.route("/error", {500, "Internal error page", {}});
    // Bound and never listening while the download tries it, so it refuses
    // and no other test's listener takes the port meanwhile.
    test::LoopbackPort closed;
    // The expected texts are prefixes. Where one stops after "failed: ", the reason comes from the
    // network code and its wording isn't pinned down.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {http.url("/missing"), "[bvprint] download failed: the server answered with HTTP status 404"},
        {http.url("/error"), "[bvprint] download failed: the server answered with HTTP status 500"},
        {http.url("/to-file"), "[bvprint] download failed: "},
        {"ftp://127.0.0.1/a.pdf", "[bvprint] download failed: only http and https addresses are downloaded"},
        {"file:///etc/passwd", "[bvprint] download failed: only http and https addresses are downloaded"},
        {"http://" + closed.address() + "/a.pdf", "[bvprint] download failed: "},
    };
    int n = 0;
    // One link at a time, so that the last log line belongs to the case being checked.
    for (const auto& [address, line] : cases) {
        // The file key must not serve as a fallback: once the address has been accepted, a failed
        // download ends the request, and the empty inbox below proves it.
        w.handler.routeURLs({QString::fromStdString("bvprint://url=" + address + "&file=/fallback.pdf")});
        ASSERT_TRUE(w.waitForDownloads(++n)) << address;
        EXPECT_TRUE(w.log().back().starts_with(line)) << address << ": " << w.log().back();
    }
    EXPECT_TRUE(w.jobs().empty());
    EXPECT_TRUE(filesIn(w.downloads.path()).empty());
}

namespace {

// A server on 127.0.0.1 that answers every connection with the headers of a
// long document and a few bytes of it, then sends nothing more; it counts the
// connections open at once.
class StallingServer {
public:
    // The thread starts last, when the socket and the port are already set, because serve() uses
    // the socket at once.
    StallingServer() {
        fd_ = test::listenOnLoopback(64, port_);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread must be joined before the sockets are closed: until then it alone uses clients_.
    // It sees stop_ after 20 ms at the latest when nothing arrives, because its poll wakes up that
    // often.
    ~StallingServer() {
        stop_ = true;
        thread_.join();
        for (const pollfd& p : clients_) ::close(p.fd);
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int mostAtOnce() const { return most_; }
    int accepted() const { return accepted_; }

private:
    void serve() {
        while (!stop_) {
            // The listening socket is added at the end of a fresh list on each pass, so all[i] is
            // a client for every index but the last.
            std::vector<pollfd> all = clients_;
            all.push_back({fd_, POLLIN, 0});
            // Nothing happened within 20 ms, or the call failed: go round again and look at stop_.
            if (::poll(all.data(), all.size(), 20) <= 0) continue;
            std::vector<pollfd> open;
            for (std::size_t i = 0; i + 1 < all.size(); ++i) {
                char b[4096];
                // What a client sends is read and thrown away. Zero bytes or an error means the
                // client has gone, so its socket is closed and left out of the next list.
                if (all[i].revents && ::read(all[i].fd, b, sizeof b) <= 0) ::close(all[i].fd);
                else open.push_back({all[i].fd, POLLIN, 0});
            }
            clients_ = open;
            if (all.back().revents & POLLIN) {
                // The close-on-exec flag keeps the connection out of programs the tests start,
                // which could otherwise hold it open after it is closed here.
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    // Promises 100000 bytes and sends 4, so the client has a valid answer and goes
                    // on waiting for the rest.
                    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n%PDF";
                    (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
                    clients_.push_back({c, POLLIN, 0});
                    ++accepted_;
                }
            }
            // Taken after departed clients are dropped, so a connection that closes in the same
            // pass as its successor arrives isn't counted beside it.
            most_ = std::max<int>(most_, static_cast<int>(clients_.size()));
        }
    }

    int fd_ = -1, port_ = 0;
    // Atomic because the test's thread sets stop_ and reads the two counts while serve() is
    // running.
    std::atomic<bool> stop_{false};
    std::atomic<int> most_{0}, accepted_{0};
    std::vector<pollfd> clients_;
    std::thread thread_;
};

// Uses the gzip program, so the encoded bodies don't come from the code under test. Gives an empty
// string when the run yields no result.
std::string gzipped(const std::string& bytes) {
    process::RunOptions options;
    options.input = bytes;
    auto r = process::run({"gzip", "-c", "-9"}, options);
    return r ? r->output : std::string();
}

} // namespace

// A document is taken up to its size limit (counted after any gzip encoding
// is undone) and its time limit; what fails leaves no file and queues no job.
TEST(URLHandler, DownloadsAreBoundedInSizeAndTime) {
    // Limits of 1 MiB and 2 seconds, small enough to reach quickly.
    HandlerWorld w(DownloadLimits{1 << 20, 2s, nullptr});
    test::LoopbackHTTPServer http;
    http.route("/big.pdf", {200, std::string(2 << 20, 'x'), {}});
    // 64 MiB of zero bytes pack into far less than the limit. The assertion below makes sure of
    // that, since a larger body could be refused before decoding and would prove nothing about the
    // count after it.
    const std::string bomb = gzipped(std::string(64 << 20, '\0'));
    ASSERT_LT(bomb.size(), 1u << 20);
    http.route("/bomb.pdf", {200, bomb, {"Content-Encoding: gzip"}});
    http.route("/small.pdf", {200, gzipped("%PDF-1.4 small"), {"Content-Encoding: gzip"}});
    StallingServer stalling;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {http.url("/big.pdf"), "[bvprint] download failed: the document is larger than 1 MiB"},
        {http.url("/bomb.pdf"), "[bvprint] download failed: the document is larger than 1 MiB"},
        {stalling.url("/slow.pdf"), "[bvprint] download failed: the transfer stalled or took longer than 2 seconds"},
    };
    int n = 0;
    for (const auto& [address, line] : cases) {
        w.handler.routeURLs({QString::fromStdString("bvprint://url=" + address)});
        ASSERT_TRUE(w.waitForDownloads(++n)) << address;
        EXPECT_EQ(w.log().back(), line) << address;
        // Checked after each case, so a partial file is pinned to the download that left it.
        EXPECT_TRUE(filesIn(w.downloads.path()).empty()) << address;
    }
    EXPECT_TRUE(w.jobs().empty());
    // A document within the limits still goes through after three failures, and the copy holds the
    // decoded text, not the gzip bytes.
    w.handler.routeURLs({QString::fromStdString("bvprint://url=" + http.url("/small.pdf"))});
    ASSERT_TRUE(w.waitForDownloads(++n));
    ASSERT_EQ(filesIn(w.downloads.path()).size(), 1u);
    EXPECT_EQ(readAll(filesIn(w.downloads.path())[0]), "%PDF-1.4 small");
}

// Forty links at once: four downloads run at a time, 32 wait their turn and
// the rest are refused; none is left behind.
TEST(URLHandler, DownloadsAtOnceAreBounded) {
    // Lives outside the block so that it outlasts the handler. Its counts are read only after the
    // handler has gone, and lines carries the log out.
    StallingServer stalling;
    std::vector<std::string> lines;
    {
        // The short time limit is what ends each stalled download: 36 of them, four at a time,
        // make 9 rounds of 400 ms, about 3.6 seconds and well within the 30 second wait.
        HandlerWorld w(DownloadLimits{std::uintmax_t(256) << 20, 400ms, nullptr});
        QStringList links;
        for (int i = 0; i < 40; ++i) links << QString::fromStdString("bvprint://url=" + stalling.url("/" + std::to_string(i) + ".pdf"));
        w.handler.routeURLs(links);
        ASSERT_TRUE(w.waitForDownloads(40));
        lines = w.log();
        EXPECT_TRUE(filesIn(w.downloads.path()).empty());
        EXPECT_TRUE(w.jobs().empty());
    }
    EXPECT_EQ(stalling.mostAtOnce(), static_cast<int>(URLHandler::maxDownloads));
    // 4 running and 32 waiting make 36 that reach the server in the end. The other 4 of the 40 are
    // refused without a connection.
    EXPECT_EQ(stalling.accepted(), 36);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("[bvprint] download refused: "); }),
              4);
}

// Ending the handler ends the downloads under way.
TEST(URLHandler, EndingTheHandlerCancelsItsDownloads) {
    StallingServer stalling;
    // The clock covers the handler's whole life, including its destruction at the end of the
    // block, which is the step being tested.
    const auto started = std::chrono::steady_clock::now();
    {
        HandlerWorld w;
        w.handler.routeURLs({QString::fromStdString("bvprint://url=" + stalling.url("/a.pdf"))});
        // Waits up to 2 seconds for the connection, so that a download is really under way when
        // the handler ends. Without this the handler could go before the transfer began.
        for (int i = 0; i < 200 && stalling.accepted() == 0; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(stalling.accepted(), 1);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the handler waited for the download's own end";
}

TEST(DirectPrintDownload, DestinationKeepsOnlyAPlainExtension) {
    const fs::path folder = "/tmp/x";
    // Only the last part of the address path counts, without its query, and letter case is kept.
    // An extension with an escaped slash, a name that is only a dot and a word, or a path ending
    // in a slash falls back to ".dat"; of "a.tar.gz" just ".gz" remains.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/label.PDF", ".PDF"},     {"http://h/a/label", ".dat"},
        {"http://h/a/label.pdf?x=1.zpl", ".pdf"}, {"http://h/a.b/", ".dat"},
        {"http://h/x.%2F..%2Fevil", ".dat"},  {"http://h/.hidden", ".dat"},
        {"https://h/a.tar.gz", ".gz"},
    };
    for (const auto& [address, extension] : cases) {
        const fs::path p = downloadDestination(address, folder);
        // Nothing in the address may move the file out of the folder, not even the escaped "../"
        // of the evil case.
        EXPECT_EQ(p.parent_path(), folder) << address;
        EXPECT_EQ(p.extension().string(), extension) << address;
    }
}

// The whole road: the server program on a free port with a printer that
// writes its jobs into a folder, and a "bvprint" URL opened in the app.
TEST(URLHandler, OpenedURLReachesARawToFilePrinter) {
    test::TempDir folders;
    const fs::path output = folders.path() / "jobs";
    model::PrinterConfig printer;
    printer.id = "warehouse";
    printer.name = "Warehouse Labels";
    printer.connectionType = "RawToFile";
    printer.deviceURI = output.string();
    printer.language = "ZPL";
    printer.resolution = {203, 203};
    // Has to come before the server starts, so that the printer is there when the program reads
    // its configuration.
    server::testsupport::writeConfiguration({printer});
    server::testsupport::RunningServer server(SERVER_PATH);
    // Stops here with the server's own output when it didn't come up, instead of failing later on
    // an empty folder.
    ASSERT_GT(server.port(), 0) << server.output();

    const std::string zpl = "^XA\n^FO50,50^A0N,40,40^FDOpened from a link^FS\n^XZ\n";
    const fs::path document = folders.path() / "Label one.zpl";
    std::ofstream(document) << zpl;
    test::qtApplication();
    std::vector<std::string> lines;
    // The empty folders stand for the handler's defaults, so the job lands in the inbox the
    // running server watches. No router is needed for a bvprint link, and lines needs no lock
    // because a local file is queued before routeURLs returns.
    URLHandler handler({nullptr, {}, {}, [&](std::string_view l) { lines.emplace_back(l); }, {}, {}});
    // Encodes the slashes and the space in "Label one.zpl" too; the log line below shows the path
    // decoded again.
    const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(document.string())));
    // The printer is configured as "warehouse" and asked for in capitals, so the job arrives only
    // if the server ignores case. The log keeps the spelling of the link.
    handler.routeURLs(QStringList{"bvprint://file=" + encoded + "&printer=WAREHOUSE&sender=Link"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[bvprint] queued " + document.string() + " -> WAREHOUSE");

    ASSERT_TRUE(server::testsupport::waitFor([&] { return !filesIn(output).empty(); }, 20s)) << server.output();
    const auto written = filesIn(output);
    ASSERT_EQ(written.size(), 1u);
    // The printer gets the document byte for byte, with nothing added or converted on the way.
    EXPECT_EQ(readAll(written[0]), zpl);
    // Waited for separately, because the server may clear the inbox entry a moment after the
    // output appears.
    EXPECT_TRUE(server::testsupport::waitFor([] { return filesIn(inboxFolder()).empty(); }, 5s));
    EXPECT_TRUE(fs::exists(document)); // a local file is not the server's to delete
}
