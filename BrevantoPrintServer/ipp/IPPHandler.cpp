/*
 * Gathers an HTTP request from its parts and answers it with an icon file or an IPP reply.
 * handleChannelRead stores the head and the body and acts only when the end part arrives. An IPP
 * request is then decoded, its sender identified and logged, and its operation looked up in the
 * shared table and run in place or on the job workers. Work for the workers takes a deferred
 * responder and its own copies along, since the loop goes on meanwhile. Operations can ask the
 * handler for the target printer, which it finds from the stored request path.
 */
#include "BrevantoPrintServer/ipp/IPPHandler.h"

#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrintServer/ipp/HTTPReply.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "platform/files/Files.h"
#include "platform/net/HostName.h"

#include <vector>

namespace brevanto::ipp {
namespace {

constexpr std::string_view kIPPType = "application/ipp";

std::vector<std::string> pathPieces(std::string_view uri) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    // Empty pieces are dropped, so "/ipp/print/abc/" gives "ipp", "print" and "abc". After the
    // last piece the step to end + 1 takes pos past the size, which ends the loop.
    while (pos <= uri.size()) {
        std::size_t end = uri.find('/', pos);
        if (end == std::string_view::npos) end = uri.size();
        if (end > pos) pieces.emplace_back(uri.substr(pos, end - pos));
        pos = end + 1;
    }
    return pieces;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace

void IPPOperations::add(std::uint16_t operationID, IPPOperation operation, Runs where) {
    operations_[operationID] = Entry{std::move(operation), where};
}

const IPPOperation* IPPOperations::find(std::uint16_t operationID) const {
    auto it = operations_.find(operationID);
    // The pointer leads into the map, so it holds only as long as the table does. An id registered
    // with an empty function counts as not registered, because calling one would throw.
    return it == operations_.end() || !it->second.operation ? nullptr : &it->second.operation;
}

IPPOperations::Runs IPPOperations::runsOn(std::uint16_t operationID) const {
    auto it = operations_.find(operationID);
    return it == operations_.end() ? Runs::onLoop : it->second.where;
}

// config_ is copied through the member context_, as the parameter has been moved from by then.
// This relies on context_ being declared before config_, and on a context that is not null.
IPPHandler::IPPHandler(std::shared_ptr<const IPPServiceContext> context, std::string hostname)
    : context_(std::move(context)), hostname_(std::move(hostname)), config_(context_->defaultPrinter) {}

model::ConfigStore& IPPHandler::configStore() const {
    return context_->configStore ? *context_->configStore : model::ConfigStore::shared();
}

void IPPHandler::handleChannelRead(net::HTTPChannel& channel, const net::HTTPServerRequestPart& part) {
    if (const auto* head = std::get_if<net::HTTPRequestHead>(&part)) {
        requestURI_ = head->target;
        requestHost_ = head->firstHeader("Host");
        requestMethod_ = head->method;
        // Bytes left from an earlier request on this handler must not precede the new body.
        body_.clear();
    } else if (const auto* chunk = std::get_if<net::HTTPBodyChunk>(&part)) {
        body_.append(chunk->bytes);
    } else {
        if (requestMethod_ == "GET") serveIcon(channel);
        else dispatchIPPOperation(channel);
    }
}

void IPPHandler::serveIcon(net::HTTPChannel& channel) {
    constexpr std::string_view prefix = "/icon/";
    std::string_view uri = requestURI_;
    std::filesystem::path file;
    if (uri.substr(0, prefix.size()) == prefix) {
        const std::string_view name = uri.substr(prefix.size());
        // "logo.png" passes. "a/logo.png" and "logo..png" leave the path empty, which is the sign
        // for the 404 below.
        const bool plain = name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos;
        if (plain && endsWith(name, ".png")) file = configStore().directory() / "icons" / std::string(name);
    }
    if (file.empty()) {
        writeHTTPReply(channel, 404, {}, kIPPType);
        return;
    }
    // Any client may ask, unauthenticated: only a regular file of the icons
    // folder is served, never what a link there points to, and never more
    // than an icon can be; the disk is read off the loop, which serves every
    // other request.
    auto read = [file = std::move(file)] {
        auto bytes = files::readRegularFile(file, maxIconBytes);
        return bytes ? httpReply(200, std::move(*bytes), "image/png") : httpReply(404, {}, kIPPType);
    };
    if (!context_->jobWorkers) {
        channel.writeResponse(read());
        return;
    }
    // The path is complete by now and the responder is taken on the loop, so the job uses nothing
    // of this handler, which may be gone before the read ends.
    context_->jobWorkers->async([reply = channel.deferredResponder(), read = std::move(read)] { reply(read()); });
}

void IPPHandler::dispatchIPPOperation(net::HTTPChannel& channel) {
    const std::optional<std::string> peer = channel.remoteAddress();
    auto request = decodeIPPRequest(std::move(body_));
    // A moved-from string has an unspecified value, so it is emptied explicitly. The handler copy
    // made in runOnJobWorkers thus carries no document bytes either.
    body_.clear();
    if (!request) {
        writeHTTPReply(channel, 400, {}, kIPPType);
        return;
    }
    // Done before the operation is chosen, so requests for unknown operations are logged with
    // their sender too.
    const DeviceIdentity identity = DeviceIdentity::make(peer, request->attributes);
    server::serverLog("[Device]", identity.description());

    std::string reply;
    const std::uint16_t op = request->operationID;
    // These two are answered before the table is asked, so an operation registered under either id
    // is not reached.
    if (op == operation::validateJob || op == operation::identifyPrinter) {
        reply = minimalResponse(request->requestID);
    } else if (const IPPOperation* handler = context_->operations ? context_->operations->find(op) : nullptr) {
        // Without workers even an operation marked for them runs further down, on the loop.
        if (context_->jobWorkers && context_->operations->runsOn(op) == IPPOperations::Runs::onJobWorkers) {
            runOnJobWorkers(channel, *handler, std::move(*request), identity);
            return;
        }
        // The context refers to locals of this call, so an operation must not keep it after
        // returning.
        IPPOperationContext ctx{*request, identity, *this};
        reply = (*handler)(ctx);
    } else {
        server::serverLog("Unknown operation:", static_cast<int>(op));
        reply = minimalResponse(request->requestID);
    }
    writeHTTPReply(channel, 200, std::move(reply), kIPPType);
}

// Request and handler are held by shared pointer because the lambda's own captures are const,
// while the operation gets both as changeable and may move the document out of the request.
void IPPHandler::runOnJobWorkers(net::HTTPChannel& channel, const IPPOperation& operation, IPPRequest request,
                                 const DeviceIdentity& identity) {
    // The work has its own copies: the connection, and this handler with it,
    // may be gone before the job ends (the server stopping). The operation
    // itself stays in the table, which the copied handler's context keeps.
    context_->jobWorkers->async([reply = channel.deferredResponder(), self = std::make_shared<IPPHandler>(*this),
                                 request = std::make_shared<IPPRequest>(std::move(request)), identity,
                                 operation = &operation] {
        std::string body;
        try {
            IPPOperationContext ctx{*request, identity, *self};
            body = (*operation)(ctx);
        } catch (...) {
            // As the listener answers a request whose handler threw on the loop.
            reply(httpReply(500, "Internal Server Error\n", "text/plain"));
            return;
        }
        reply(httpReply(200, std::move(body), kIPPType));
    });
}

model::PrinterConfig IPPHandler::resolveTargetPrinter() const {
    return targetPrinterIn(configStore().loadDocument());
}

std::expected<IPPHandler::JobTarget, model::ConfigStoreError> IPPHandler::jobTarget() const {
    auto doc = configStore().readDocument();
    if (!doc) return std::unexpected(doc.error());
    // The printer is copied out first, because the next line moves the document it was found in.
    model::PrinterConfig printer = targetPrinterIn(*doc);
    return JobTarget{std::move(printer), std::move(*doc)};
}

model::PrinterConfig IPPHandler::targetPrinterIn(const model::PrinterConfigDocument& doc) const {
    const auto pieces = pathPieces(requestURI_);
    if (!pieces.empty()) {
        // Ids are compared exactly, letter case included. "/ipp/print/abc" selects the printer
        // "abc"; if the document has no such id its first printer is taken, and config_ only when
        // it lists no printers.
        for (const auto& p : doc.printers)
            if (p.id == pieces.back()) return p;
    }
    if (!doc.printers.empty()) return doc.printers.front();
    return config_;
}

std::string IPPHandler::requestPathLastComponent() const {
    const auto pieces = pathPieces(requestURI_);
    return pieces.empty() ? std::string() : pieces.back();
}

std::function<std::unique_ptr<net::HTTPRequestHandler>()>
makeIPPHandlerFactory(std::shared_ptr<const IPPServiceContext> context) {
    // The factory is called repeatedly, so it keeps its own share of the context and gives another
    // to each handler. The context therefore lives on while a handler or a job's copy of one still
    // exists.
    return [context = std::move(context)]() -> std::unique_ptr<net::HTTPRequestHandler> {
        return std::make_unique<IPPHandler>(context, net::localisedHostName());
    };
}

} // namespace brevanto::ipp
