#pragma once
// How a job of the server's history is shown: its state's title, symbol and
// colour, the reason line, the action issues, the buttons, and the counts
// of the jobs page. Plain rules over JobRecord; the texts are English keys,
// translated where they are shown.
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintServer/history/JobRecord.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

using server::JobRecord;

struct JobStateLook {
    std::string_view title; // English key
    std::string_view symbol;
    ViewColour::Kind colour;
};

bool hasActionIssues(const JobRecord& record);
// By state; a completed job with action issues is orange.
JobStateLook jobStateLook(const JobRecord& record);
// The reason line's English key; none for no reason or an unknown code.
std::optional<std::string_view> jobReasonText(std::string_view reason);

struct ActionIssueParts {
    std::string kind;
    std::string name;
    std::string detail;
    bool operator==(const ActionIssueParts&) const = default;
};
// "kind|name|detail", split at the first two "|" only; missing parts are "".
ActionIssueParts actionIssueParts(std::string_view entry);
// The headline's English key with one "%@" for the issue's name.
std::string_view actionIssueHeadline(std::string_view kind);

// A waiting job, or a failed one whose document the server kept.
bool jobCanRetry(const JobRecord& record);

enum class JobButton { tryNow, retry, reprint, cancel };
// The card's buttons in their order.
std::vector<JobButton> jobButtons(const JobRecord& record);
std::string_view jobButtonTitle(JobButton button);
server::JobHistoryStore::Command jobButtonCommand(JobButton button);

struct JobStateCounts {
    int printing = 0;
    int waiting = 0; // waiting and held
    int failed = 0;
    bool operator==(const JobStateCounts&) const = default;
};
JobStateCounts jobStateCounts(const std::vector<JobRecord>& records);
bool isFinished(JobRecord::State state);
// Whether "Clear Finished" has anything to clear.
bool hasFinishedJobs(const std::vector<JobRecord>& records);

// A job id that can name a marker file in "commands": not empty, not "." or
// "..", without "/" or NUL.
bool isSafeMarkerID(std::string_view id);

} // namespace brevanto::utility
