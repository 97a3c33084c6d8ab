#pragma once
// The helper's work as root: creating or replacing a system print queue from a
// judged install request, and removing queues. Only queues this system
// installed (their device URI points at the server's listener) or names not
// taken yet are ever touched, and one lock keeps each request's tool sequence
// whole, so two clients never interleave the steps for one queue.
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include "BrevantoPrintHelper/request/QueueLookup.h"
#include "BrevantoPrintHelper/request/QueueTools.h"

namespace brevanto::helper {

struct HelperReply {
    bool success = false;
    std::string message;
};

struct QueueInstallationPaths {
    std::string lpadmin;
    std::string cupsenable;
    std::string cupsaccept;
    std::string iconFolder;
    // Where the root-only folder of each temporary PPD is made.
    std::string tempFolder = "/tmp";
};

// The system's tools and folders (the icon folder can be moved with the
// environment variable BREVANTO_HELPER_ICON_FOLDER, which only root can set
// for a system service).
QueueInstallationPaths systemPaths();

// The request decoded and judged (all that is checked before anyone is
// asked whether the caller may change queues), else the reply refusing it.
std::expected<HelperInstallRequest, HelperReply> judgedInstallRequest(std::string_view requestBytes);

class QueueInstallation {
public:
    QueueInstallation(QueueTools& tools, QueueLookup& lookup, QueueInstallationPaths paths)
        : tools_(tools), lookup_(lookup), paths_(std::move(paths)) {}

    HelperReply install(std::string_view requestBytes);
    // A request judgedInstallRequest has passed.
    HelperReply install(const HelperInstallRequest& request);
    HelperReply remove(const std::string& queueName);

private:
    // None when the queue may be replaced or deleted, else the refusal.
    std::optional<std::string> refusalToTouch(const std::string& queueName);

    QueueTools& tools_;
    QueueLookup& lookup_;
    const QueueInstallationPaths paths_;
    std::mutex lock_;
};

} // namespace brevanto::helper
