#pragma once
// What the print service knows of an existing queue, so that the helper
// touches only queues this system installed.
#include <expected>
#include <optional>
#include <string>

namespace brevanto::helper {

struct ExistingQueue {
    std::string deviceURI; // empty for a class, which has none
};

class QueueLookup {
public:
    virtual ~QueueLookup() = default;
    // None when no queue of that name exists; an error text when the print
    // service could not be asked.
    virtual std::expected<std::optional<ExistingQueue>, std::string> find(const std::string& queueName) = 0;
};

// Asks the print service with Get-Printer-Attributes: the one libcups finds
// (CUPS_SERVER honoured), or the given server (a host or a socket path).
class CupsQueueLookup : public QueueLookup {
public:
    explicit CupsQueueLookup(std::string server = {}) : server_(std::move(server)) {}
    std::expected<std::optional<ExistingQueue>, std::string> find(const std::string& queueName) override;

private:
    std::string server_;
};

} // namespace brevanto::helper
