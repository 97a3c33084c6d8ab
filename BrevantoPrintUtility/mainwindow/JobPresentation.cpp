/*
 * Derives what a job's card and the jobs page show from the record alone, without keeping any
 * state. The state picks the look, while the buttons also depend on which files the record still
 * names. Texts come back as views of string literals, so they stay valid after the record is gone.
 */
#include "BrevantoPrintUtility/mainwindow/JobPresentation.h"

namespace brevanto::utility {

using State = JobRecord::State;
using Command = server::JobHistoryStore::Command;

// A list that is present but empty counts as no issues.
bool hasActionIssues(const JobRecord& record) { return record.actionIssues && !record.actionIssues->empty(); }

JobStateLook jobStateLook(const JobRecord& record) {
    switch (record.state) {
    case State::printing: return {"Printing", "printer.fill", ViewColour::blue};
    case State::waiting: return {"Waiting", "clock.fill", ViewColour::orange};
    case State::held: return {"Held", "hand.raised.fill", ViewColour::orange};
    case State::completed:
        // The title stays the same; the symbol and colour alone tell that an action went wrong.
        if (hasActionIssues(record)) return {"Completed", "exclamationmark.circle.fill", ViewColour::orange};
        return {"Completed", "checkmark.circle.fill", ViewColour::green};
    case State::failed: return {"Failed", "exclamationmark.triangle.fill", ViewColour::red};
    case State::cancelled: return {"Cancelled", "xmark.circle.fill", ViewColour::secondary};
    }
    // Reached only by a value outside the enumerators.
    return {"Printing", "printer.fill", ViewColour::blue};
}

std::optional<std::string_view> jobReasonText(std::string_view reason) {
    if (reason == "offline") return "Waiting for the printer to come back online";
    if (reason == "transmit") return "Couldn't send to the printer";
    if (reason == "convert") return "Couldn't prepare the document";
    if (reason == "interrupted") return "Interrupted when the server restarted";
    if (reason == "expired") return "The printer stayed offline too long";
    return std::nullopt;
}

// The result holds strings of its own, so it may outlive `entry`; the parsed message becomes the
// detail.
ActionIssueParts actionIssueParts(std::string_view entry) {
    const server::ActionIssue issue = server::ActionIssue::parse(entry);
    return {issue.kind, issue.name, issue.message};
}

// Kinds match exactly; an unknown or empty one gets the general headline.
std::string_view actionIssueHeadline(std::string_view kind) {
    if (kind == "email") return "Email “%@” wasn’t sent";
    if (kind == "script") return "Script “%@” failed";
    // Never run here: the detail says Shortcuts aren't available.
    if (kind == "shortcut") return "Shortcut “%@” wasn’t run";
    if (kind == "save") return "Saving “%@” failed";
    return "Action “%@” had a problem";
}

bool jobCanRetry(const JobRecord& record) {
    return record.state == State::waiting || (record.state == State::failed && record.payloadFile.has_value());
}

// A waiting job gets Try Now and Cancel, a failed one with its payload file Retry and Cancel, and
// a completed one with a reprint file Reprint alone. Printing, held and cancelled jobs get none,
// nor does a failed job without a payload file.
std::vector<JobButton> jobButtons(const JobRecord& record) {
    std::vector<JobButton> out;
    if (record.state == State::waiting) out.push_back(JobButton::tryNow);
    if (record.state == State::failed && record.payloadFile) out.push_back(JobButton::retry);
    if (record.state == State::completed && record.reprintFile) out.push_back(JobButton::reprint);
    if (jobCanRetry(record)) out.push_back(JobButton::cancel);
    return out;
}

std::string_view jobButtonTitle(JobButton button) {
    switch (button) {
    case JobButton::tryNow: return "Try Now";
    case JobButton::retry: return "Retry";
    case JobButton::reprint: return "Reprint";
    case JobButton::cancel: return "Cancel";
    }
    return "Cancel";
}

// Try Now and Retry differ in title only; both post the retry command.
Command jobButtonCommand(JobButton button) {
    switch (button) {
    case JobButton::tryNow:
    case JobButton::retry: return Command::retry;
    case JobButton::reprint: return Command::reprint;
    case JobButton::cancel: return Command::cancel;
    }
    return Command::cancel;
}

// Completed and cancelled jobs are in no count, so the sum can be below the number of records: one
// printing, one held, one failed and one completed job give 1, 1 and 1.
JobStateCounts jobStateCounts(const std::vector<JobRecord>& records) {
    JobStateCounts counts;
    for (const auto& r : records) {
        if (r.state == State::printing) ++counts.printing;
        else if (r.state == State::waiting || r.state == State::held) ++counts.waiting;
        else if (r.state == State::failed) ++counts.failed;
    }
    return counts;
}

// A failed job is finished even while jobCanRetry still holds for it.
bool isFinished(State state) {
    return state == State::completed || state == State::failed || state == State::cancelled;
}

bool hasFinishedJobs(const std::vector<JobRecord>& records) {
    for (const auto& r : records)
        if (isFinished(r.state)) return true;
    return false;
}

// A "/" would lead into another directory, "." and ".." name directories, and a NUL would cut the
// name short in C file calls. Dots elsewhere are fine: "a.b" passes.
bool isSafeMarkerID(std::string_view id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

} // namespace brevanto::utility
