#include "BrevantoPrintServer/jobs/BonjourAdvertiser.h"

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/net/HostName.h"

namespace brevanto::server {

namespace {

void logReply(int code, const std::string& name) {
    if (code == 0) serverLog("[Bonjour] Published " + name);
    else serverLog("[Bonjour] Publishing " + name + " failed: " + std::to_string(code));
}

} // namespace

BonjourAdvertiser::BonjourAdvertiser(std::uint16_t port) : port_(port) {}

BonjourAdvertiser::~BonjourAdvertiser() {
    // Registrations go before the connection they were made on, and on the
    // queue their replies come to, so none of those runs after.
    queue_.sync([this] {
        published_.clear();
        connection_.reset();
    });
}

void BonjourAdvertiser::updateBonjourServices(const model::PrinterConfigDocument& document) {
    const auto wanted = serviceSet(document, net::localisedHostName());
    queue_.sync([&] { reconcileServices(wanted); });
}

void BonjourAdvertiser::reconcileServices(const std::map<std::string, Service>& wanted) {
    // A daemon that stopped or restarted took every registration with it
    // (each one's reply has said so); all are published again below.
    if (connection_ && connection_->lost()) {
        published_.clear();
        connection_.reset();
    }
    for (auto it = published_.begin(); it != published_.end();) {
        const auto w = wanted.find(it->first);
        if (w != wanted.end() && w->second == it->second.service) {
            ++it;
            continue;
        }
        const std::string name = it->second.service.name;
        it = published_.erase(it); // closing the handle withdraws the service
        serverLog("[Bonjour] Stopped publishing " + name);
    }
    std::erase_if(failed_, [&](const auto& entry) { return !wanted.contains(entry.first); });

    bool tried = false;
    for (const auto& [id, service] : wanted) {
        if (published_.contains(id)) continue;
        if (!tried) {
            connect(); // once per refresh, whatever the number of printers
            tried = true;
        }
        // Nothing is stored on failure, so the next refresh tries again.
        if (auto ref = registerService(id, service)) published_[id] = Published{service, std::move(ref)};
    }
}

std::unique_ptr<dnssd::ServiceRegistration> BonjourAdvertiser::registerService(const std::string& id,
                                                                              const Service& service) {
    std::expected<std::unique_ptr<dnssd::ServiceRegistration>, dnssd::DNSSDError> ref =
        std::unexpected(connectionError_);
    if (connection_) ref = connection_->registerService({service.name, service.type, port_, service.txt}, queue_, logReply);
    if (ref) {
        failed_.erase(id);
        const bool airPrint = service.type.find("_universal") != std::string::npos;
        serverLog("[Bonjour] Publishing " + service.name + " (AirPrint: " + (airPrint ? "on" : "off") + ")");
        return std::move(*ref);
    }
    // While it keeps failing the same way, the log is not told again at
    // every refresh.
    const auto last = failed_.find(id);
    if (last == failed_.end() || !(last->second.service == service) || last->second.code != ref.error().code) {
        serverLog("[Bonjour] Publishing " + service.name + " failed: " + std::to_string(ref.error().code));
        failed_[id] = Failure{service, ref.error().code};
    }
    return nullptr;
}

bool BonjourAdvertiser::connect() {
    if (connection_) return true;
    auto opened = dnssd::DNSSDConnection::open();
    if (!opened) {
        connectionError_ = opened.error();
        if (opened.error().description != lastConnectionProblem_) {
            serverLog("[Bonjour] Avahi is not available: " + opened.error().description);
            lastConnectionProblem_ = opened.error().description;
        }
        return false;
    }
    lastConnectionProblem_.clear();
    connection_ = std::move(*opened);
    return true;
}

} // namespace brevanto::server
