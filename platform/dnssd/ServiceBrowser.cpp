/*
 * Keeps a live table of the services of one type and hands the owner a fresh, complete list when
 * it changes. Browser events add and remove entries, each new entry gets a resolver for its TXT
 * record, and the resolver's answer makes the entry visible in the next list. The table is touched
 * with the connection locked, on the event thread or in the destructor. Closures given to the
 * dispatcher carry copies and a shared open flag instead of the Impl, so they may outlive the
 * browser.
 */
#include "platform/dnssd/ServiceBrowser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <atomic>
#include <set>
#include <tuple>

#include "platform/dnssd/DNSSDConnection.h"

namespace brevanto::dnssd {

namespace {

// One service as the daemon reports it: the same service is seen once per
// interface and protocol.
using ServiceKey = std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string, std::string>;

// Turns the entries "a=1", "a=2" and "b" into a = "1" and b = "". Avahi allocates key and value
// for each pair, so both are released once they are copied.
std::map<std::string, std::string> txtMap(AvahiStringList* txt) {
    std::map<std::string, std::string> out;
    for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        if (avahi_string_list_get_pair(item, &key, &value, nullptr) < 0 || !key) continue;
        out.emplace(key, value ? value : ""); // the first of a repeated key counts
        avahi_free(key);
        avahi_free(value);
    }
    return out;
}

// Gives one spelling to compare and report: "local" becomes "local.", and "local." stays as it is.
std::string withFinalDot(std::string domain) {
    if (domain.empty() || domain.back() != '.') domain.push_back('.');
    return domain;
}

} // namespace

struct ServiceBrowser::Impl {
    struct Entry {
        // The resolver callback receives only the entry, and reaches publish through this pointer.
        // Entries live behind unique_ptr, so their address holds while the map changes.
        Impl* owner = nullptr;
        ServiceKey key;
        AvahiServiceResolver* resolver = nullptr;
        // Means the resolver has answered, not that it succeeded: after a failure this is true as
        // well, with an empty txt.
        bool resolved = false;
        std::map<std::string, std::string> txt;
    };

    std::string type;     // as asked
    std::string avahiType; // without the final dot
    Dispatcher dispatcher;
    StateHandler onState;
    ResultsHandler onResults;
    // Closures test this when they run, not when they are queued, which is how results already on
    // their way are dropped. It is shared because a closure can run after the Impl is gone.
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<DNSSDConnection> connection;
    AvahiServiceBrowser* browser = nullptr;
    std::map<ServiceKey, std::unique_ptr<Entry>> entries; // under the connection's lock

    void sendState(State state, const std::string& error) const {
        dispatcher([open = open, onState = onState, state, error] {
            // The destructor clears the flag before it sends cancelled, so that state has to pass
            // regardless.
            if (state == State::cancelled || *open) onState(state, error);
        });
    }

    // With the lock held: the resolved services, each once.
    void publish() const {
        // "Desk" seen on interface 2 over IPv4 and IPv6 and on interface 3 has three entries but
        // gives one result. The map is ordered by interface first, so the first resolved entry in
        // that order supplies the TXT record.
        std::vector<BrowseResult> results;
        std::set<std::tuple<std::string, std::string>> seen;
        for (const auto& [key, entry] : entries) {
            if (!entry->resolved) continue;
            const auto& [interface, protocol, name, serviceType, domain] = key;
            if (!seen.emplace(name, withFinalDot(domain)).second) continue;
            results.push_back(BrowseResult{name, type, withFinalDot(domain), entry->txt});
        }
        dispatcher([open = open, onResults = onResults, results = std::move(results)] {
            if (*open) onResults(results);
        });
    }

    // A resolver that found its service is kept, so a later change of the TXT record comes through
    // here again and sends a new list.
    static void resolverEvent(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                              const char*, const char*, const char*, const char*, const AvahiAddress*, uint16_t,
                              AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
        auto* entry = static_cast<Entry*>(userdata);
        entry->resolved = true;
        if (event == AVAHI_RESOLVER_FOUND) {
            entry->txt = txtMap(txt);
        } else {
            // Reported without its TXT record; a failed resolver is finished.
            entry->txt.clear();
            avahi_service_resolver_free(resolver);
            // Without this, removing the entry or freeing the browser would free the resolver a
            // second time.
            entry->resolver = nullptr;
        }
        entry->owner->publish();
    }

    static void browserEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                             AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            ServiceKey key{interface, protocol, name, type, domain};
            // A repeated report must not create a second resolver: emplace would refuse the new
            // entry and destroy it while its resolver still pointed to it.
            if (self->entries.contains(key)) return;
            auto entry = std::make_unique<Entry>();
            entry->owner = self;
            entry->key = key;
            entry->resolver = avahi_service_resolver_new(self->connection->client(), interface, protocol, name, type,
                                                         domain, AVAHI_PROTO_UNSPEC, AVAHI_LOOKUP_NO_ADDRESS,
                                                         resolverEvent, entry.get());
            const bool unresolvable = !entry->resolver;
            // With no resolver there will be no callback, so the service counts as resolved at
            // once and is listed without a TXT record.
            entry->resolved = unresolvable;
            self->entries.emplace(key, std::move(entry));
            if (unresolvable) self->publish();
            return;
        }
        case AVAHI_BROWSER_REMOVE: {
            const auto it = self->entries.find(ServiceKey{interface, protocol, name, type, domain});
            if (it == self->entries.end()) return;
            // The resolver goes before its entry, which it holds as callback data.
            if (it->second->resolver) avahi_service_resolver_free(it->second->resolver);
            self->entries.erase(it);
            self->publish();
            return;
        }
        case AVAHI_BROWSER_FAILURE:
            self->sendState(State::failed,
                            DNSSDConnection::describe(avahi_client_errno(self->connection->client())));
            return;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
        // Lists go out on each change, so the end of the first batch needs no action.
        case AVAHI_BROWSER_ALL_FOR_NOW: return;
        }
    }
};

std::unique_ptr<ServiceBrowser> ServiceBrowser::start(const std::string& type, Dispatcher dispatcher,
                                                      StateHandler onState, ResultsHandler onResults) {
    auto impl = std::make_shared<Impl>();
    impl->type = type;
    // "_ipp._tcp." is browsed as "_ipp._tcp", while results keep the spelling the caller used.
    impl->avahiType = type.ends_with('.') ? type.substr(0, type.size() - 1) : type;
    impl->dispatcher = std::move(dispatcher);
    impl->onState = std::move(onState);
    impl->onResults = std::move(onResults);
    // Made before connecting, so that a failed start still returns an object whose destructor
    // reports cancelled.
    std::unique_ptr<ServiceBrowser> browser(new ServiceBrowser(impl));

    auto connection = DNSSDConnection::open();
    if (!connection) {
        impl->sendState(State::failed, connection.error().description);
        return browser;
    }
    // Stored before the browser is created, because browserEvent takes the client from here.
    impl->connection = std::move(*connection);
    int error = 0;
    {
        DNSSDConnection::Lock lock(*impl->connection);
        impl->browser = avahi_service_browser_new(impl->connection->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                  impl->avahiType.c_str(), nullptr, AvahiLookupFlags(0),
                                                  Impl::browserEvent, impl.get());
        // Sent under the lock, so that it comes before the first results.
        if (impl->browser) impl->sendState(State::ready, {});
        else error = avahi_client_errno(impl->connection->client());
    }
    if (error != 0) impl->sendState(State::failed, DNSSDConnection::describe(error));
    return browser;
}

// Also runs after a failed start, when there may be no connection or no browser; cancelled is sent
// in those cases too.
ServiceBrowser::~ServiceBrowser() {
    *impl_->open = false;
    if (impl_->connection) {
        {
            DNSSDConnection::Lock lock(*impl_->connection);
            for (auto& [key, entry] : impl_->entries)
                if (entry->resolver) avahi_service_resolver_free(entry->resolver);
            impl_->entries.clear();
            if (impl_->browser) avahi_service_browser_free(impl_->browser);
            impl_->browser = nullptr;
        }
        // Done after the lock is released: the event thread may need that lock to finish, and the
        // Lock itself still refers to the connection.
        impl_->connection.reset(); // stops the event thread
    }
    impl_->sendState(State::cancelled, {});
}

} // namespace brevanto::dnssd
