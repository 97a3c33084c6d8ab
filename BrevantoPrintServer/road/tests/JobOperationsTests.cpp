// The job operations as clients reach them: IPP requests over a real
// loopback listener into the same handler and operation table the program
// uses.
#include "RoadTestSupport.h"

#include <future>

#include <fcntl.h>
#include <sys/resource.h>

namespace brevanto::server {
namespace {

using namespace roadtest;
namespace op = ipp::operation;

// Drives the job operations end to end: requests are encoded as IPP, posted over loopback HTTP,
// and the decoded replies are checked together with the job table, the store of waiting documents,
// the log and the output folders of two file printers. The fixture saves the printers before it
// starts the server. createJob opens a job, and sendAttributes builds the attributes that send
// documents to it. Tests that need other limits or another job store start a second
// InProcessServer on the same world. Job states in replies are IPP's numbers: 3 pending, 7
// canceled, 9 completed.
class JobOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The printers write into separate folders, so the files tell which printer a job reached.
        // labels-a comes first in the list: a job posted to labels-b that fell through to the
        // first printer would leave a file in folderA.
        world.savePrinters({fileZPLPrinter("labels-a", folderA.path()), fileZPLPrinter("labels-b", folderB.path())});
        server = std::make_unique<InProcessServer>(world);
        // A fatal failure in SetUp keeps gtest from running the test body, so no test posts to
        // port 0.
        ASSERT_NE(server->port(), 0);
    }
    Reply post(const std::string& path, const std::string& body) {
        return readReply(postIPP("127.0.0.1", server->port(), path, body));
    }
    // Gives the new job's id, or 0 when the reply carries none; a test whose later steps depend on
    // the job can assert on that. The checks are EXPECTs because gtest's ASSERT macros return
    // without a value and so do not compile in a function that returns one.
    std::int32_t createJob(const std::string& path, const std::function<void(ipp::IPPWriter&)>& attributes = {}) {
        const Reply r = post(path, ippRequest(op::createJob, 1, attributes));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.jobState(), 3);
        EXPECT_FALSE(r.text("job-name")) << "the Create-Job reply carries no job name";
        return r.jobID().value_or(0);
    }
    // The values are captured by copy because the returned function runs after this call has
    // ended. `last` has three cases: true, false, and none, which leaves last-document out of the
    // request.
    static std::function<void(ipp::IPPWriter&)> sendAttributes(std::int32_t id, std::optional<bool> last) {
        return [id, last](ipp::IPPWriter& w) {
            w.appendInteger("job-id", id);
            if (last) w.appendBoolean("last-document", *last);
        };
    }

    // Members are destroyed in reverse order, so the server goes first, while the folders, the log
    // capture and the world it was built on still exist. Keep `server` last.
    RoadWorld world;
    LogCapture log;
    test::TempDir folderA, folderB;
    std::unique_ptr<InProcessServer> server;
};

// What Create-Job fixed (printer, media, copies) must hold to the end: the last Send-Document
// names another printer and another number of copies, and neither may count.
TEST_F(JobOperationsTest, SendDocumentsAreJoinedAndPrintWithTheCreateJobsPrinterMediaAndCopies) {
    const std::int32_t id = createJob("/ipp/print/labels-a", [](ipp::IPPWriter& w) {
        // The tag opens the job attributes group; copies and media after it belong to that group
        // and not to the operation attributes before it.
        w.appendTag(ipp::Tag::jobAttributes);
        w.appendInteger("copies", 3);
        w.appendText(ipp::Tag::keyword, "media", "oe_4x6-label_4x6in");
    });
    ASSERT_NE(id, 0);
    EXPECT_TRUE(log.contains("[Print] Create-Job " + std::to_string(id) + " — awaiting document(s)"));

    // The PDF in three pieces: only their concatenation in order is a PDF.
    const std::string pdf = labelPDF();
    // The division rounds down and the last piece takes the rest, so no byte is lost: 100 bytes
    // would split into 33, 33 and 34.
    const std::size_t third = pdf.size() / 3;
    const std::vector<std::string> pieces = {pdf.substr(0, third), pdf.substr(third, third), pdf.substr(2 * third)};
    for (int i = 0; i < 2; ++i) {
        const Reply r = post("/ipp/print/labels-a", ippRequest(op::sendDocument, 2, sendAttributes(id, false), pieces[i]));
        EXPECT_EQ(r.jobState(), 3);
        EXPECT_EQ(r.jobID(), id);
    }
    // Two of three pieces have arrived, neither flagged as the last, so no file may exist yet.
    EXPECT_TRUE(filesIn(folderA.path()).empty());
    // The last piece posted to the other printer's path, asking for 5 copies.
    const Reply done = post("/ipp/print/labels-b", ippRequest(op::sendDocument, 3, [&](ipp::IPPWriter& w) {
        w.appendInteger("job-id", id);
        w.appendBoolean("last-document", true);
        w.appendTag(ipp::Tag::jobAttributes);
        // A second, different number of copies, so that the check below can tell which request was
        // followed.
        w.appendInteger("copies", 5);
    }, pieces[2]));
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.requestID, 3);
    EXPECT_EQ(done.jobID(), id);
    EXPECT_EQ(done.jobState(), 9);
    EXPECT_TRUE(filesIn(folderB.path()).empty());
    const auto printed = filesIn(folderA.path());
    ASSERT_EQ(printed.size(), 1u);
    // ^PQ is ZPL's print quantity: 3 comes from Create-Job, where following the last request would
    // have given ^PQ5.
    EXPECT_NE(readAll(folderA.path() / printed[0]).find("^PQ3"), std::string::npos);
    EXPECT_TRUE(log.contains("[Print] job " + std::to_string(id) + ": requested media = oe_4x6-label_4x6in, copies = 3"));
    // The entry must leave the waiting store once its last document was taken, or it would go on
    // using up the store's limits.
    EXPECT_EQ(world.pending.size(), 0u);
    EXPECT_EQ(world.jobs->job(id)->state, JobState::completed);
}

// Runs `step` while this process has no free file descriptor.
void withoutFreeDescriptors(const std::function<void()>& step) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // open gives the lowest free number, so the limit can be set just above it. If this gives 20,
    // the limit becomes 36, and the loop below can take at most 21 to 35 before open fails.
    // Without the lower limit it might have to open a great many files.
    int highest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(highest, 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process
    // may raise the soft one again afterwards.
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(highest + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken{highest};
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    // Kept at once, because `step` and the closing of the descriptors may overwrite errno.
    const int openError = errno;
    step();
    for (int fd : taken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    // EMFILE is this process's own limit. Any other error would mean that the loop ended early,
    // and `step` might have run with descriptors still free.
    EXPECT_EQ(openError, EMFILE);
}

// Client and server share this process, so running out of descriptors hits both. The client's
// socket must therefore be open, and its connection taken by the server, before the descriptors
// are used up.
TEST_F(JobOperationsTest, AJobWhileTheSettingsCannotBeReadIsRefusedNotSentToAnotherPrinter) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers check memory through a pipe of their own, which a
    // process without free descriptors cannot make: the plain build tests it.
    GTEST_SKIP() << "needs a process without free descriptors";
#endif
    for (std::uint16_t operation : {op::printJob, op::createJob}) {
        // Create-Job has no document of its own; the PDF goes with Print-Job alone.
        const std::string body = ippRequest(operation, 31, {}, operation == op::printJob ? labelPDF() : "");
        // The HTTP request is put together by hand so that its last byte can be held back. With
        // Connection: close the server ends the connection after its answer, which ends the
        // reading loop below.
        const std::string request = "POST /ipp/print/labels-b HTTP/1.1\r\nHost: x\r\nContent-Type: application/ipp\r\n"
                                    "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(server->port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // All but the last byte while descriptors are free: the connection is taken.
        ASSERT_EQ(::send(fd, request.data(), request.size() - 1, MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size() - 1));
        // Time for the listener to accept: the accepted connection needs a descriptor too, and
        // none could be had later.
        std::this_thread::sleep_for(100ms);
        std::string answer;
        // The held-back byte completes the body that Content-Length announces, so the request
        // becomes whole, and can be handled, only while no descriptor is free.
        withoutFreeDescriptors([&] {
            ::send(fd, request.data() + request.size() - 1, 1, MSG_NOSIGNAL);
            char buf[4096];
            // An answer may come in several pieces, so they are gathered until the server closes
            // the connection, recv fails, or 10 seconds pass without data.
            for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 10000) > 0;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                answer.append(buf, static_cast<std::size_t>(n));
            }
        });
        ::close(fd);
        // The first empty line ends the HTTP header. Its four bytes are skipped, and what follows
        // is the IPP reply.
        const auto at = answer.find("\r\n\r\n");
        ASSERT_NE(at, std::string::npos) << answer;
        const Reply r = readReply(answer.substr(at + 4));
        // A busy status tells the client that trying again later may work. The missing job id
        // shows that it was given no job to follow.
        EXPECT_EQ(r.status, road_status::serverErrorBusy);
        EXPECT_EQ(r.text("status-message"), std::string(settingsUnreadable));
        EXPECT_FALSE(r.jobID());
    }
    EXPECT_TRUE(log.contains("[Print] Print-Job refused: "));
    // Nothing went anywhere: not to the first printer, not to the fallback.
    EXPECT_TRUE(filesIn(folderA.path()).empty());
    EXPECT_TRUE(filesIn(folderB.path()).empty());
    EXPECT_EQ(world.pending.size(), 0u);
}

// A printers.json that is there but does not decode is no empty
// configuration: new jobs are refused (the fallback printer is only for a
// missing file), while a job already under way goes on with the printers
// last read well.
TEST_F(JobOperationsTest, AnUndecodableConfigurationRefusesNewJobsAndKeepsTheLastGoodOneForRunningWork) {
    // Opened while the configuration was still good; this is the job that has to finish later.
    const std::int32_t running = createJob("/ipp/print/labels-a");
    // Counted from 1, the brace is column 1, the quoted key 2 to 11, the colon 12, the bracket 14
    // and the o of oops 16: the column the log line below must name.
    ASSERT_TRUE(files::atomicWrite(world.config.fileURL(), "{\"printers\": [ oops"));
    for (std::uint16_t operation : {op::printJob, op::createJob}) {
        const Reply r = post("/ipp/print/labels-b", ippRequest(operation, 31, {}, operation == op::printJob ? labelPDF() : ""));
        // Another status than for settings that cannot be read at all, which are answered as busy.
        EXPECT_EQ(r.status, road_status::serverErrorServiceUnavailable);
        EXPECT_EQ(r.text("status-message"), std::string(settingsUndecodable));
        EXPECT_FALSE(r.jobID());
    }
    EXPECT_TRUE(log.contains("[Print] Print-Job refused: " + world.config.fileURL().string() +
                             " does not decode: The data is not valid JSON: line 1, column 16: "))
        << log.all();
    EXPECT_TRUE(log.contains("[Print] Create-Job refused: "));
    // The fallback printer saves nothing anywhere: no job reached any printer.
    EXPECT_TRUE(filesIn(folderA.path()).empty());
    EXPECT_TRUE(filesIn(folderB.path()).empty());

    // printers.json is still broken here. The document carries the last flag, so the job prints at
    // once, and it can reach labels-a only through the printers read earlier.
    const Reply finished =
        post("/ipp/print/labels-a", ippRequest(op::sendDocument, 32, sendAttributes(running, true), labelPDF()));
    EXPECT_EQ(finished.jobState(), 9);
    EXPECT_EQ(filesIn(folderA.path()).size(), 1u) << "the running job printed on its printer";
}

// Leaving out last-document counts as true: the job prints at once and no entry stays behind
// waiting for more.
TEST_F(JobOperationsTest, SendDocumentWithoutTheLastFlagIsTheLastOne) {
    const std::int32_t id = createJob("/ipp/print/labels-a");
    const Reply r = post("/ipp/print/labels-a", ippRequest(op::sendDocument, 2, sendAttributes(id, std::nullopt), labelPDF()));
    EXPECT_EQ(r.jobState(), 9);
    EXPECT_EQ(world.pending.size(), 0u);
    EXPECT_EQ(filesIn(folderA.path()).size(), 1u);
}

TEST_F(JobOperationsTest, SendDocumentForNoWaitingJobPrintsNothing) {
    // Nothing takes the document, and the client is not told it printed.
    const Reply unknown = post("/ipp/print/labels-a", ippRequest(op::sendDocument, 4, sendAttributes(4242, true), labelPDF()));
    EXPECT_EQ(unknown.status, road_status::clientErrorNotFound);
    EXPECT_EQ(unknown.text("status-message"), "There is no job 4242.");
    // A state of 9 here would make the client believe that its document was printed.
    EXPECT_FALSE(unknown.jobState());
    // Only a job-uri: no job group at all.
    const Reply uriOnly = post("/ipp/print/labels-a", ippRequest(op::sendDocument, 5, [](ipp::IPPWriter& w) {
        w.appendText(ipp::Tag::uri, "job-uri", "ipp://localhost/jobs/4242");
    }, labelPDF()));
    // Unlike an unknown job-id, a request that names its job by job-uri alone is answered with
    // success, but the reply gives neither an id nor a state.
    EXPECT_EQ(uriOnly.status, 0);
    EXPECT_EQ(uriOnly.requestID, 5);
    EXPECT_FALSE(uriOnly.jobID());
    EXPECT_FALSE(uriOnly.jobState());
    EXPECT_TRUE(filesIn(folderA.path()).empty());
}

TEST_F(JobOperationsTest, CancelJobBetweenCreateJobAndSendDocument) {
    const std::int32_t id = createJob("/ipp/print/labels-a");
    const Reply canceled = post("/ipp/print/labels-a", ippRequest(op::cancelJob, 6, [&](ipp::IPPWriter& w) {
        // The job is named by URI here, its id being the last part of the path.
        w.appendText(ipp::Tag::uri, "job-uri", "ipp://localhost/jobs/" + std::to_string(id));
    }));
    EXPECT_EQ(canceled.status, 0);
    EXPECT_FALSE(canceled.jobID()) << "the minimal reply";
    const Reply late = post("/ipp/print/labels-a", ippRequest(op::sendDocument, 7, sendAttributes(id, true), labelPDF()));
    // The job is still known but no longer waits, so the answer is not-possible, where an id
    // without a job gets not-found.
    EXPECT_EQ(late.status, road_status::clientErrorNotPossible);
    EXPECT_EQ(late.text("status-message"), "Job " + std::to_string(id) + " is not waiting for documents.");
    EXPECT_FALSE(late.jobState());
    EXPECT_TRUE(filesIn(folderA.path()).empty());
    const Reply attributes = post("/ipp/print/labels-a", ippRequest(op::getJobAttributes, 8, [&](ipp::IPPWriter& w) {
        w.appendInteger("job-id", id);
    }));
    EXPECT_EQ(attributes.jobState(), 7);
    EXPECT_EQ(attributes.text("job-state-reasons"), "job-canceled-by-user");
}

// A job on its way to the printer, or finished, cannot be withdrawn: the
// client hears so instead of a success while the job goes on.
TEST_F(JobOperationsTest, CancelJobOfAJobThatIsPrintingOrUnknownIsRefused) {
    struct Case {
        std::optional<JobState> state; // none: no such job
        std::uint16_t status;
    };
    // The three states run through the same refusal. The last case has no job behind its id and
    // must get the other status and the other message.
    for (const auto& c : {Case{JobState::processing, road_status::clientErrorNotPossible},
                          Case{JobState::completed, road_status::clientErrorNotPossible},
                          Case{JobState::canceled, road_status::clientErrorNotPossible},
                          Case{std::nullopt, road_status::clientErrorNotFound}}) {
        // Used as it stands in the case without a state, which is why the message expected below
        // names 99999.
        std::int32_t id = 99'999;
        if (c.state) {
            // The state is set straight in the store, so the test needs no printer that is busy at
            // the right moment.
            JobStore::Job job = world.jobs->createJob("printing.pdf");
            job.state = *c.state;
            world.jobs->update(job);
            id = job.id;
        }
        const Reply r = post("/ipp/print/labels-a", ippRequest(op::cancelJob, 6, [&](ipp::IPPWriter& w) {
            w.appendInteger("job-id", id);
        }));
        EXPECT_EQ(r.status, c.status) << id;
        EXPECT_EQ(r.text("status-message"),
                  c.state ? "Job " + std::to_string(id) + " is printing or finished and can't be canceled."
                          : "There is no job 99999.");
        // A refusal must not touch the job: one in processing stays in processing.
        if (c.state) {
            EXPECT_EQ(world.jobs->job(id)->state, *c.state);
        }
    }
}

TEST_F(JobOperationsTest, QueriesWithoutAJobOrForAnUnknownOne) {
    // Close-Job without a job id is no error: the reply names job 0 as completed.
    const Reply close = post("/ipp/print", ippRequest(op::closeJob, 9));
    EXPECT_EQ(close.jobID(), 0);
    EXPECT_EQ(close.jobState(), 9);
    const Reply noID = post("/ipp/print", ippRequest(op::getJobAttributes, 10));
    EXPECT_EQ(noID.status, 0);
    EXPECT_FALSE(noID.jobState());
    // A cancel that names no job at all succeeds, while one with an unknown id is refused as not
    // found.
    const Reply cancel = post("/ipp/print", ippRequest(op::cancelJob, 11));
    EXPECT_EQ(cancel.status, 0);
    const Reply unknown = post("/ipp/print", ippRequest(op::getJobAttributes, 12, [](ipp::IPPWriter& w) {
        w.appendInteger("job-id", 777777);
    }));
    // An id the job table does not hold is reported as completed under a general name, so a client
    // that keeps asking sees a final state and not an error.
    EXPECT_EQ(unknown.jobState(), 9);
    EXPECT_EQ(unknown.text("job-state-reasons"), "job-completed-successfully");
    EXPECT_EQ(unknown.text("job-name"), "Print Job");
}

TEST_F(JobOperationsTest, GetJobsListsActiveJobsUnlessCompletedOnesAreAskedFor) {
    // One job of each kind: this one stays pending because no document follows, the next one is
    // finished when its reply arrives.
    const std::int32_t waiting = createJob("/ipp/print/labels-a");
    const Reply printed = post("/ipp/print/labels-a", ippRequest(op::printJob, 13, {}, labelPDF()));
    ASSERT_EQ(printed.jobState(), 9);
    auto jobIDs = [&](std::optional<std::string> which) {
        const Reply r = post("/ipp/print", ippRequest(op::getJobs, 14, [&](ipp::IPPWriter& w) {
            if (which) w.appendText(ipp::Tag::keyword, "which-jobs", *which);
        }));
        std::vector<std::int32_t> ids;
        // The reply repeats job-id for each listed job, so the attributes are walked one by one
        // and integerAttribute gets a list of a single one. An IPP integer is four bytes long,
        // hence the size check.
        for (const auto& a : r.attributes)
            if (a.name == "job-id" && a.value.size() == 4) ids.push_back(*ipp::integerAttribute({a}, "job-id"));
        return ids;
    };
    const std::vector<std::int32_t> active{waiting};
    EXPECT_EQ(jobIDs(std::nullopt), active);
    EXPECT_EQ(jobIDs("not-completed"), active);
    // `all` is answered like a request without which-jobs; of the values tried here, `completed`
    // alone brings the finished job.
    EXPECT_EQ(jobIDs("all"), active);
    EXPECT_EQ(jobIDs("completed"), std::vector<std::int32_t>{*printed.jobID()});
}

// A burst of Create-Jobs runs the ids ahead of the clock; after a restart
// (a new job store on the same folders, its clock even set back) the next
// Create-Job is answered with an id above every one issued before.
TEST_F(JobOperationsTest, CreateJobIdsStayAboveEveryEarlierOneAfterARestart) {
    // The runs below open new stores on this one folder, which is what makes them restarts of the
    // same server. The fixture's own job store takes no part.
    const fs::path spool = world.spool.path() / "burst";
    const JobStore::TimePoint start = JobStore::Clock::now();
    std::int32_t highest = 0;
    // Plays one run of the server and gives the ids answered together with the highest id in its
    // store. The waiting store and the job store are declared before the server, so they outlive
    // it, and all of them are gone before the next run.
    auto restartAndCreate = [&](JobStore::TimePoint clock, int creates) {
        PendingJobs pending;
        RoadWorld& w = world;
        PrintRoadDependencies d = w.dependencies();
        // The clock stands still, so ids taken from the time alone would repeat within the burst.
        auto store = JobStore::create(spool, [clock] { return clock; });
        EXPECT_TRUE(store);
        d.jobStore = store->get();
        InProcessServer restarted(w, "127.0.0.1", d, &pending);
        std::vector<std::int32_t> answered;
        for (int i = 0; i < creates; ++i) {
            const Reply r =
                readReply(postIPP("127.0.0.1", restarted.port(), "/ipp/print/labels-a", ippRequest(op::createJob, i + 1)));
            // A refused Create-Job carries no id and is left out here; its job still counts for
            // `top`.
            if (r.jobID()) answered.push_back(*r.jobID());
        }
        // Every id issued, the refused Create-Jobs' (past a sender's limit) too.
        std::int32_t top = 0;
        for (const auto& job : (*store)->allJobs()) top = std::max(top, job.id);
        return std::pair{answered, top};
    };
    const auto [burst, burstTop] = restartAndCreate(start, 300);
    ASSERT_FALSE(burst.empty());
    highest = burstTop;
    // First the very moment of the burst, then a day earlier. Had the burst reached id 1000, the
    // first restart would have to answer above 1000, and the second above whatever the first one
    // reached.
    for (const auto clock : {start, start - std::chrono::hours(24)}) {
        const auto [next, top] = restartAndCreate(clock, 1);
        // The new run has an empty waiting store, so the burst's entries no longer count towards a
        // sender's limit and this Create-Job must be accepted.
        ASSERT_EQ(next.size(), 1u);
        EXPECT_GT(next.front(), highest);
        highest = top;
    }
}

TEST_F(JobOperationsTest, CreateJobsOnTwoConnectionsAtOnceGetTwoJobs) {
    // Each call opens its own connection. Without std::launch::async the library may put a call
    // off until get(), and the two would run one after the other.
    auto create = [&] { return readReply(postIPP("127.0.0.1", server->port(), "/ipp/print", ippRequest(op::createJob, 1))); };
    auto a = std::async(std::launch::async, create);
    auto b = std::async(std::launch::async, create);
    const Reply ra = a.get(), rb = b.get();
    ASSERT_TRUE(ra.jobID() && rb.jobID());
    EXPECT_NE(*ra.jobID(), *rb.jobID());
    // No document was sent for either job, so both still wait.
    EXPECT_EQ(world.pending.size(), 2u);
}

TEST_F(JobOperationsTest, TheLimitsOfWaitingDocumentsAreAnsweredAndTheirJobsCanceled) {
    PendingJobs::Limits limits;
    // Small enough to reach both limits with a few requests: one waiting job, and 1000 bytes of
    // documents.
    limits.maxTotalBytes = 1000;
    limits.maxEntries = 1;
    PendingJobs pending(limits);
    // A second server with its own waiting store, so the fixture's server and its limits stay out
    // of it. Its jobs still go into world.jobs, where they are checked below.
    InProcessServer limited(world, "127.0.0.1", {}, &pending);
    auto postLimited = [&](const std::string& body) {
        return readReply(postIPP("127.0.0.1", limited.port(), "/ipp/print/labels-a", body));
    };
    const Reply created = postLimited(ippRequest(op::createJob, 1));
    ASSERT_TRUE(created.jobID());
    const std::int32_t id = *created.jobID();

    const Reply busy = postLimited(ippRequest(op::createJob, 2));
    EXPECT_EQ(busy.status, 0x0507);
    EXPECT_EQ(busy.text("status-message"), "Too many jobs are waiting for their documents.");
    // The refused Create-Job has left a job in the table too. It must be canceled, or it would
    // stay pending with nothing that could ever finish it.
    ASSERT_EQ(world.jobs->allJobs().size(), 2u);
    for (const auto& job : world.jobs->allJobs())
        if (job.id != id) {
            EXPECT_EQ(job.state, JobState::canceled);
        }

    // 600 of the 1000 bytes: accepted, and the job goes on waiting.
    EXPECT_EQ(postLimited(ippRequest(op::sendDocument, 3, sendAttributes(id, false), std::string(600, 'x'))).jobState(), 3);
    // 600 + 401 = 1001, a single byte over the limit.
    const Reply tooLarge = postLimited(ippRequest(op::sendDocument, 4, sendAttributes(id, true), std::string(401, 'x')));
    EXPECT_EQ(tooLarge.status, 0x0409);
    EXPECT_EQ(tooLarge.text("status-message"), "The job's documents are too large to keep.");
    EXPECT_EQ(pending.size(), 0u);
    // The 600 bytes accepted earlier are given back together with the entry; otherwise they would
    // take room from later jobs.
    EXPECT_EQ(pending.totalBytes(), 0u);
    EXPECT_EQ(world.jobs->job(id)->state, JobState::canceled);
    EXPECT_TRUE(filesIn(folderA.path()).empty());
}

} // namespace
} // namespace brevanto::server
