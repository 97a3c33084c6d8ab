#pragma once
// The last stage of every IPP connection: collects one HTTP request, answers
// a GET with a printer icon, and hands every other request to the IPP
// dispatcher, which decodes it, logs the sender and answers by operation.
//
// Operations that other components implement (Print-Job, Create-Job,
// Send-Document, the job queries, Get-Printer-Attributes) are registered in
// an IPPOperations table at start-up; an operation nobody registered is
// answered like any unknown operation: logged, then successful-ok.
#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "BrevantoPrintServer/ipp/IPPMessage.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/HTTPServer.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/PrinterConfig.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace brevanto::ipp {

class IPPHandler;

// What a registered operation receives for one request.
struct IPPOperationContext {
    IPPRequest& request;            // the document may be moved out
    const DeviceIdentity& identity; // already logged
    IPPHandler& handler;            // printer choice, request path, host, port, start time
};

// Returns the complete IPP reply; it is sent with HTTP 200 and
// "application/ipp". Runs on the connection's event-loop thread, or for a
// job operation on the service's job workers.
using IPPOperation = std::function<std::string(IPPOperationContext&)>;

// The extension point: operations by id. Filled before the listener starts
// and only read afterwards, so every loop reads it without a lock.
class IPPOperations {
public:
    // Where an operation runs. A job runs for as long as its conversion and
    // delivery take; on the loop it would hold up every other connection
    // of that loop, so it goes to the job workers (when the service has
    // them) and its connection waits for the reply alone.
    enum class Runs { onLoop, onJobWorkers };

    // Registers (or replaces) the operation for `operationID`.
    void add(std::uint16_t operationID, IPPOperation operation, Runs where = Runs::onLoop);
    const IPPOperation* find(std::uint16_t operationID) const;
    Runs runsOn(std::uint16_t operationID) const;

private:
    struct Entry {
        IPPOperation operation;
        Runs where = Runs::onLoop;
    };
    std::map<std::uint16_t, Entry> operations_;
};

// The process-wide values every handler shares, written once at start-up.
struct IPPServiceContext {
    int port = 8632;
    double startTime = 0;                 // system uptime at start-up, seconds
    model::PrinterConfig defaultPrinter;  // each handler gets its own copy
    model::ConfigStore* configStore = nullptr; // nullptr: ConfigStore::shared()
    std::shared_ptr<const IPPOperations> operations;
    // Where job operations run; nullptr runs them on the loop. Must outlive
    // every handler's work and be destroyed before the event-loop group
    // (its replies are posted to the loops).
    dispatch::WorkerPool* jobWorkers = nullptr;
};

class IPPHandler final : public net::HTTPRequestHandler {
public:
    // The largest icon "/icon/<name>.png" serves: the largest one the queue
    // helper installs.
    static constexpr std::uintmax_t maxIconBytes = std::uintmax_t(4) << 20;

    IPPHandler(std::shared_ptr<const IPPServiceContext> context, std::string hostname);
    // A copy keeps what an operation reads of its request (the path, the
    // host, the printer) for work that outlives the connection.
    IPPHandler(const IPPHandler&) = default;

    void channelRead(net::HTTPChannel& channel, const net::HTTPServerRequestPart& part) override {
        handleChannelRead(channel, part);
    }
    void handleChannelRead(net::HTTPChannel& channel, const net::HTTPServerRequestPart& part);

    // The printer the request path names (its last piece is a printer id),
    // else the document's first printer, else the start-up default printer.
    // Reads the configuration anew.
    model::PrinterConfig resolveTargetPrinter() const;
    // The same for a job, which must not go to another printer because the
    // configuration cannot be read just now: then the store's error.
    struct JobTarget {
        model::PrinterConfig printer;
        model::PrinterConfigDocument configuration; // as read to find the printer
    };
    std::expected<JobTarget, model::ConfigStoreError> jobTarget() const;
    // The last non-empty "/"-separated piece of the request target, or "".
    std::string requestPathLastComponent() const;

    const std::string& hostname() const { return hostname_; }
    int port() const { return context_->port; }
    double startTime() const { return context_->startTime; }
    const model::PrinterConfig& config() const { return config_; }
    const std::string& requestURI() const { return requestURI_; }
    const std::optional<std::string>& requestHost() const { return requestHost_; }
    model::ConfigStore& configStore() const;

private:
    void serveIcon(net::HTTPChannel& channel);
    model::PrinterConfig targetPrinterIn(const model::PrinterConfigDocument& doc) const;
    void dispatchIPPOperation(net::HTTPChannel& channel);
    // Runs the operation on the job workers and replies from there.
    void runOnJobWorkers(net::HTTPChannel& channel, const IPPOperation& operation, IPPRequest request,
                         const DeviceIdentity& identity);

    std::shared_ptr<const IPPServiceContext> context_;
    std::string hostname_;
    model::PrinterConfig config_;
    std::string body_;
    std::string requestURI_;
    std::string requestMethod_;
    std::optional<std::string> requestHost_;
};

// The listener's handler factory: a new handler per connection, with the
// host name as the system gives it at that moment.
std::function<std::unique_ptr<net::HTTPRequestHandler>()>
makeIPPHandlerFactory(std::shared_ptr<const IPPServiceContext> context);

} // namespace brevanto::ipp
