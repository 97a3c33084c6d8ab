#pragma once
// Browsing for DNS-SD services of one type in the default domains on every
// interface, each service's TXT record resolved. The owner receives the
// browser's state and, after every change, the complete set of services
// seen now; both go through the owner's dispatcher (a GUI posts them to its
// main thread), never on the event thread itself.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brevanto::dnssd {

struct BrowseResult {
    std::string name;   // the service instance name
    std::string type;   // as the browser was asked for it
    std::string domain; // "local." (always with its final dot)
    std::map<std::string, std::string> txt; // key → value; a key without "=" has ""

    bool operator==(const BrowseResult&) const = default;
};

class ServiceBrowser {
public:
    using Dispatcher = std::function<void(std::function<void()>)>;
    enum class State {
        ready,     // browsing
        failed,    // with the service's error text; nothing more comes
        cancelled, // after the browser was freed
    };
    using StateHandler = std::function<void(State, const std::string& error)>;
    using ResultsHandler = std::function<void(const std::vector<BrowseResult>&)>;

    // Starts browsing `type` ("_ipp._tcp", a final dot allowed). A browser
    // that cannot start reports `failed` and is returned all the same.
    static std::unique_ptr<ServiceBrowser> start(const std::string& type, Dispatcher dispatcher,
                                                 StateHandler onState, ResultsHandler onResults);
    // Stops browsing: no results are delivered after this (not even those
    // already on their way), then `cancelled` is.
    ~ServiceBrowser();
    ServiceBrowser(const ServiceBrowser&) = delete;
    ServiceBrowser& operator=(const ServiceBrowser&) = delete;

    struct Impl;

private:
    explicit ServiceBrowser(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

} // namespace brevanto::dnssd
