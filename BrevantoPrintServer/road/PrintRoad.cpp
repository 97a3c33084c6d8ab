/*
 * Turns IPP job requests into job-store records, waiting uploads and print runs, and answers each
 * with an encoded response string. Print-Job goes straight to the processor. Create-Job parks an
 * entry in the pending map, Send-Document appends to it, and the last document hands the whole
 * entry to that same processor. The query and cancel handlers go through the job queries, which
 * see the same stores and the same pending map. A background thread expires idle entries in that
 * map too, so its contents can change between two requests.
 */
#include "BrevantoPrintServer/road/PrintRoad.h"

#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/jobs/AttributeGroups.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

namespace {

using State = JobStore::Job::State;

std::string idText(std::int32_t id) { return numbers::toString(static_cast<std::int64_t>(id)); }

} // namespace

// queries_ is built from processor_'s stores, so processor_ must stay declared before it in the
// class. The thread starts in the body, when the mutex, the condition variable and stopping_ it
// uses already exist.
PrintRoad::PrintRoad(PrintRoadDependencies dependencies, PendingJobs& pending)
    : processor_(std::move(dependencies)),
      pending_(pending),
      queries_(processor_.jobStore(), processor_.configStore(), processor_.historyStore(), pending) {
    sweeper_ = std::thread([this] {
        std::unique_lock lock(sweepMutex_);
        // wait_for returns the predicate's value: false after a full interval means sweep, true
        // means leave. The predicate is tested before sleeping, so a stop requested during a sweep
        // ends the loop without another 60 s wait.
        while (!sweepWake_.wait_for(lock, idleSweepInterval, [this] { return stopping_; })) {
            // The sweep runs unlocked so that the destructor can set stopping_ meanwhile; the lock
            // is taken again because wait_for needs it held.
            lock.unlock();
            queries_.expireIdlePendingJobs();
            lock.lock();
        }
    });
}

PrintRoad::~PrintRoad() {
    {
        // Set under the mutex, or the notification could fall between the sweeper's test of the
        // flag and its going to sleep, and the join would then last until the interval ran out.
        std::lock_guard lock(sweepMutex_);
        stopping_ = true;
    }
    sweepWake_.notify_all();
    // Waits for a sweep in progress. The thread uses queries_, so it must have ended before the
    // members go, and destroying a std::thread that is still joinable ends the process.
    sweeper_.join();
}

bool PrintRoad::isApproved(const ipp::DeviceIdentity& identity) {
    return ipp::isAuthorised(identity, processor_.configStore().loadDocument());
}

std::expected<ipp::IPPHandler::JobTarget, std::string> PrintRoad::jobTarget(ipp::IPPOperationContext& ctx,
                                                                            std::string_view operation) {
    auto target = ctx.handler.jobTarget();
    if (target) return std::move(*target);
    serverLog("[Print] " + std::string(operation) + " refused: " + target.error().message);
    const std::string_view language = ipp::requestedNaturalLanguage(ctx.request.attributes);
    // Only this code gets the lasting refusal; every other load error is answered as busy, which
    // invites the client to try again.
    if (target.error().code == model::ConfigStoreError::Code::undecodable)
        return std::unexpected(ipp::statusResponse(ctx.request.requestID, road_status::serverErrorServiceUnavailable,
                                                   ipp::replyText(language, settingsUndecodable)));
    return std::unexpected(ipp::statusResponse(ctx.request.requestID, road_status::serverErrorBusy,
                                               ipp::replyText(language, settingsUnreadable)));
}

std::string PrintRoad::printJob(ipp::IPPOperationContext& ctx) {
    auto target = jobTarget(ctx, "Print-Job");
    if (!target) return std::move(target.error());
    // in.job stays unset on this path, while sendDocument fills it with the record Create-Job
    // made.
    PrintJobInput in;
    in.printer = std::move(target->printer);
    in.configuration = std::move(target->configuration);
    in.media = ipp::requestedMedia(ctx.request.attributes);
    in.copies = ipp::requestedCopies(ctx.request.attributes);
    in.jobName = ipp::requestedJobName(ctx.request.attributes);
    // Moved, not copied, so the request holds no usable document after this line.
    in.document = std::move(ctx.request.document);
    in.identity = ctx.identity;
    in.requestID = ctx.request.requestID;
    in.naturalLanguage = ipp::requestedNaturalLanguage(ctx.request.attributes);
    in.requestPathLastComponent = ctx.handler.requestPathLastComponent();
    return processor_.processPrintJob(std::move(in));
}

std::string PrintRoad::createJob(ipp::IPPOperationContext& ctx) {
    // Runs before the new entry is added, so abandoned uploads give up their places before add()
    // can refuse for lack of room.
    queries_.expireIdlePendingJobs();
    // Settled before any record is made: a request refused here leaves no job in the store.
    auto target = jobTarget(ctx, "Create-Job");
    if (!target) return std::move(target.error());
    PendingJob entry;
    // Only the printer is kept from this moment. The settings document is loaded again by
    // Send-Document, so a job prints with its printer as it was now and the settings as they are
    // then.
    entry.config = std::move(target->printer);
    const std::optional<std::string> named = ipp::requestedJobName(ctx.request.attributes);
    entry.job = processor_.jobStore().createJob(named ? *named : newJobName());
    // Remembers whether the name came from the client, since sendDocument may replace a generated
    // one but not a given one.
    entry.named = named.has_value();
    entry.media = ipp::requestedMedia(ctx.request.attributes);
    entry.copies = ipp::requestedCopies(ctx.request.attributes);
    entry.identity = ctx.identity;
    // Copied before the entry is moved away, because both outcomes below still need the id and the
    // refusal needs the record.
    JobStore::Job job = entry.job;
    if (!pending_.add(std::move(entry))) {
        // The record had to exist first to give the entry its id. With no entry, no document could
        // ever reach it, so it is closed as canceled instead of staying pending in the store.
        job.state = State::canceled;
        processor_.jobStore().update(job);
        serverLog("[Print] Create-Job " + idText(job.id) + " refused: " + std::string(tooManyWaitingJobs));
        return ipp::statusResponse(
            ctx.request.requestID, road_status::serverErrorBusy,
            ipp::replyText(ipp::requestedNaturalLanguage(ctx.request.attributes), tooManyWaitingJobs));
    }
    serverLog("[Print] Create-Job " + idText(job.id) + " — awaiting document(s)");
    return jobReply(ctx.request.requestID, job.id, State::pending);
}

std::string PrintRoad::sendDocument(ipp::IPPOperationContext& ctx) {
    queries_.expireIdlePendingJobs();
    const std::int32_t requestID = ctx.request.requestID;
    const std::string language(ipp::requestedNaturalLanguage(ctx.request.attributes));
    const auto id = ipp::integerAttribute(ctx.request.attributes, "job-id");
    if (!id) return ipp::minimalResponse(requestID);
    // A request without the attribute counts as the last one, so a lone Send-Document starts the
    // print.
    const bool last = ipp::booleanAttribute(ctx.request.attributes, "last-document").value_or(true);
    // Loaded once for both the approval check and the print run, so the two work from the same
    // settings.
    model::PrinterConfigDocument configuration = processor_.configStore().loadDocument();
    const bool approved = ipp::isAuthorised(ctx.identity, configuration);

    // append() takes the approval as an argument and settles whether the document is accepted; the
    // switch only turns its outcome into a reply. From here on the document is read from the
    // entry, not the request.
    PendingJobs::Append added = pending_.append(*id, ctx.request.document, last, ctx.identity, approved);
    ctx.request.document.clear();
    switch (added.outcome) {
    case PendingJobs::Append::Outcome::noEntry:
        // Nothing takes the document: the client must not read that it printed.
        if (processor_.jobStore().job(*id))
            return ipp::statusResponse(requestID, road_status::clientErrorNotPossible,
                                       ipp::replyText(language, "Job %@ is not waiting for documents.", idText(*id)));
        return ipp::statusResponse(requestID, road_status::clientErrorNotFound,
                                   ipp::replyText(language, "There is no job %@.", idText(*id)));
    case PendingJobs::Append::Outcome::refused:
        serverLog("[Access] job " + idText(*id) + ": document refused from " + ctx.identity.description());
        return ipp::errorResponse(requestID, ipp::replyText(language, notAuthorisedToPrint));
    case PendingJobs::Append::Outcome::tooLarge: {
        // The limit ends the job as a whole, documents stored earlier included: its record is
        // taken from the returned entry and written back as canceled.
        JobStore::Job job = added.entry->job;
        job.state = State::canceled;
        processor_.jobStore().update(job);
        serverLog("[Print] job " + idText(*id) + ": " + std::string(documentsTooLarge) + " — canceled");
        return ipp::statusResponse(requestID, road_status::requestEntityTooLarge,
                                   ipp::replyText(language, documentsTooLarge));
    }
    // More documents are to come, so nothing prints yet. Only the outcome `last` gets past this
    // switch.
    case PendingJobs::Append::Outcome::stored:
        return jobReply(requestID, *id, State::pending);
    case PendingJobs::Append::Outcome::last:
        break;
    }
    // The parts are moved out one by one; job, copies and named are separate members and stay
    // readable afterwards.
    PendingJob& entry = *added.entry;
    PrintJobInput in;
    in.printer = std::move(entry.config);
    in.document = std::move(entry.document);
    in.media = std::move(entry.media);
    in.copies = entry.copies;
    in.identity = std::move(entry.identity);
    in.job = entry.job;
    // Only the last request's name counts, as earlier documents were answered inside the switch.
    // With two documents "a" and "b" for an unnamed job, the job becomes "b". The store is updated
    // at once, so queries show the name while the job prints.
    if (!entry.named) {
        // A client that named only its document names the job with it.
        if (auto named = ipp::requestedJobName(ctx.request.attributes)) {
            in.job->name = std::move(*named);
            processor_.jobStore().update(*in.job);
        }
    }
    in.configuration = std::move(configuration);
    in.requestID = requestID;
    in.naturalLanguage = language;
    in.requestPathLastComponent = ctx.handler.requestPathLastComponent();
    return processor_.processPrintJob(std::move(in));
}

std::string PrintRoad::getJobAttributes(ipp::IPPOperationContext& ctx) {
    queries_.expireIdlePendingJobs();
    const auto id = ipp::requestedJobID(ctx.request.attributes);
    if (!id) return ipp::minimalResponse(ctx.request.requestID);
    return jobAttributesResponse(ctx.request.requestID, queries_.currentJob(*id));
}

std::string PrintRoad::getJobs(ipp::IPPOperationContext& ctx) {
    queries_.expireIdlePendingJobs();
    // Only the first which-jobs attribute is looked at, and just the exact text "completed"
    // changes the choice; an absent attribute or any other value lists the jobs not yet completed.
    JobQueries::Which which = JobQueries::Which::notCompleted;
    for (const auto& a : ctx.request.attributes) {
        if (a.name != "which-jobs") continue;
        if (ipp::isValidUTF8(a.value) && a.value == "completed") which = JobQueries::Which::completed;
        break;
    }
    return jobsResponse(ctx.request.requestID, queries_.jobs(which));
}

std::string PrintRoad::cancelJob(ipp::IPPOperationContext& ctx) {
    queries_.expireIdlePendingJobs();
    const auto id = ipp::requestedJobID(ctx.request.attributes);
    if (!id) return ipp::minimalResponse(ctx.request.requestID);
    const std::string_view language = ipp::requestedNaturalLanguage(ctx.request.attributes);
    // Approval is worked out before the job is looked up and passed along with the identity, so
    // the queries can weigh both when deciding who may cancel.
    switch (queries_.cancelJob(*id, ctx.identity, isApproved(ctx.identity))) {
    case JobQueries::CancelResult::refused:
        return ipp::errorResponse(ctx.request.requestID, ipp::replyText(language, notAuthorisedToCancel));
    case JobQueries::CancelResult::unknown:
        return ipp::statusResponse(ctx.request.requestID, road_status::clientErrorNotFound,
                                   ipp::replyText(language, "There is no job %@.", idText(*id)));
    case JobQueries::CancelResult::notCancellable:
        // A job on its way to the printer, or done, goes on as it is.
        return ipp::statusResponse(
            ctx.request.requestID, road_status::clientErrorNotPossible,
            ipp::replyText(language, "Job %@ is printing or finished and can't be canceled.", idText(*id)));
    case JobQueries::CancelResult::canceled:
        break;
    }
    return ipp::minimalResponse(ctx.request.requestID);
}

std::string PrintRoad::closeJob(ipp::IPPOperationContext& ctx) {
    // Only reports a state; the print itself is started by the last Send-Document. A request
    // without a job id asks for job 0.
    const std::int32_t id = ipp::requestedJobID(ctx.request.attributes).value_or(0);
    return jobReply(ctx.request.requestID, id, queries_.currentJob(id).state);
}

void registerPrintRoadOperations(ipp::IPPOperations& operations, PrintRoad& road) {
    namespace op = ipp::operation;
    // The two that can carry a job down the whole road; the rest only look
    // at the tables and answer at once.
    constexpr auto onJobWorkers = ipp::IPPOperations::Runs::onJobWorkers;
    operations.add(op::printJob, [&road](ipp::IPPOperationContext& c) { return road.printJob(c); }, onJobWorkers);
    operations.add(op::createJob, [&road](ipp::IPPOperationContext& c) { return road.createJob(c); });
    // Belongs on the workers because its last document runs processPrintJob inside this very call;
    // earlier documents return after being stored.
    operations.add(op::sendDocument, [&road](ipp::IPPOperationContext& c) { return road.sendDocument(c); },
                   onJobWorkers);
    operations.add(op::getJobAttributes, [&road](ipp::IPPOperationContext& c) { return road.getJobAttributes(c); });
    operations.add(op::getJobs, [&road](ipp::IPPOperationContext& c) { return road.getJobs(c); });
    operations.add(op::cancelJob, [&road](ipp::IPPOperationContext& c) { return road.cancelJob(c); });
    operations.add(op::closeJob, [&road](ipp::IPPOperationContext& c) { return road.closeJob(c); });
}

} // namespace brevanto::server
