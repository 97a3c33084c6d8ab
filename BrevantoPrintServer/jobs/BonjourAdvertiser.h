#pragma once
// Makes the shared printers visible through DNS-SD (Avahi): one registration
// per shared printer, as "_ipp._tcp" or, with AirPrint, with the
// "_universal" subtype, all pointing at the server's one IPP listener. Each
// refresh brings the registrations in line with the configuration: unchanged
// services stay, changed or unwanted ones are withdrawn, new ones published.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "BrevantoPrintServer/jobs/ServiceSet.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dnssd/ServiceRegistration.h"
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::server {

class BonjourAdvertiser {
public:
    using Service = AdvertisedService;
    static constexpr const char* queueLabel = "com.brevanto.print.bonjour";

    // `port` is what every registration announces: the IPP listener's.
    explicit BonjourAdvertiser(std::uint16_t port);
    // Withdraws what is published.
    ~BonjourAdvertiser();
    BonjourAdvertiser(const BonjourAdvertiser&) = delete;
    BonjourAdvertiser& operator=(const BonjourAdvertiser&) = delete;

    // Computes the wanted services from `document` and reconciles them on
    // the advertiser's queue; returns once registrations have been started
    // or withdrawn (their confirmations are logged as they come). A
    // registration that could not be started is tried again at every call.
    void updateBonjourServices(const model::PrinterConfigDocument& document);

private:
    struct Published {
        Service service; // as requested: a renamed registration still compares by it
        std::unique_ptr<dnssd::ServiceRegistration> ref;
    };
    struct Failure {
        Service service;
        int code = 0;
    };

    void reconcileServices(const std::map<std::string, Service>& wanted);
    // An open registration, or none after logging why.
    std::unique_ptr<dnssd::ServiceRegistration> registerService(const std::string& id, const Service& service);
    bool connect(); // opens the connection when there is none; false (and logged once) when it cannot

    std::uint16_t port_;
    dispatch::SerialQueue queue_{queueLabel};
    // All below only on queue_.
    std::unique_ptr<dnssd::DNSSDConnection> connection_;
    std::map<std::string, Published> published_; // by printer id
    // The failure last logged for a printer, so that a registration retried
    // at every refresh is logged again only when something changed.
    std::map<std::string, Failure> failed_;
    dnssd::DNSSDError connectionError_{dnssd::DNSSDFailure::failed, {}, 0};
    std::string lastConnectionProblem_;
};

} // namespace brevanto::server
