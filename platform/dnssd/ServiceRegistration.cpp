/*
 * Turns a service description into entries of an Avahi group and carries it through name
 * collisions and host-name changes. publish adds the service, then its subtypes, then commits; the
 * outcome arrives later in groupChanged, which queues the reply or tries again under another name.
 * The name, the pending flag and the group change under the connection's lock. The reply can run
 * more than once, since each new establishment sends it again.
 */
#include "platform/dnssd/ServiceRegistration.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include "platform/dispatch/Dispatch.h"

namespace brevanto::dnssd {

namespace {

// Local collisions are settled at once by trying the next alternative name;
// this many are more than any network holds under one name.
constexpr int kRenameAttempts = 100;

// The wire form's entries as an Avahi list, in their order (adding to the
// list puts an entry in front, hence the final reverse).
AvahiStringList* txtList(const std::string& txt) {
    AvahiStringList* list = nullptr;
    for (std::size_t at = 0; at < txt.size();) {
        // Read as unsigned because a length above 127 would turn negative where char is signed.
        const std::size_t n = static_cast<unsigned char>(txt[at]);
        // Empty entries are dropped: 3 "a=1" 0 3 "b=2" moves through offsets 0, 4, 5 and 9 and
        // yields two entries.
        if (n > 0) list = avahi_string_list_add_arbitrary(list, reinterpret_cast<const std::uint8_t*>(txt.data() + at + 1), n);
        at += 1 + n;
    }
    return avahi_string_list_reverse(list);
}

} // namespace

// The jumps from length to length must land exactly on the end. A length of 3 before "a=1" lands
// on 4, the size, and passes; a length of 5 lands on 6 and fails. An empty record passes.
bool ServiceRegistration::validTXT(const std::string& txt) {
    std::size_t at = 0;
    while (at < txt.size()) at += 1 + static_cast<unsigned char>(txt[at]);
    return at == txt.size() && txt.size() <= 65535;
}

ServiceRegistration::Type ServiceRegistration::splitType(const std::string& registrationType) {
    Type type;
    std::size_t comma = registrationType.find(',');
    type.base = registrationType.substr(0, comma);
    while (comma != std::string::npos) {
        const std::size_t next = registrationType.find(',', comma + 1);
        // For "_ipp._tcp,_a,,_b" the commas at 9 and 12 give "_a", those at 12 and 13 give an
        // empty part that is skipped, and the last part runs to the end.
        const std::string sub = registrationType.substr(comma + 1, next == std::string::npos ? next : next - comma - 1);
        if (!sub.empty()) type.subtypes.push_back(sub + "._sub." + type.base);
        comma = next;
    }
    return type;
}

ServiceRegistration::ServiceRegistration(DNSSDConnection& connection, const ServiceDescription& service,
                                         dispatch::SerialQueue& replies, DNSSDConnection::Reply reply)
    : connection_(connection), name_(service.name), type_(splitType(service.type)), port_(service.port),
      txt_(service.txt), replies_(replies), reply_(std::move(reply)) {}

// The flag is cleared first so that queued replies do nothing when they run. Leaving the set needs
// the lock because stateChanged walks it on the event thread. The connection must still exist
// here.
ServiceRegistration::~ServiceRegistration() {
    open_->store(false);
    DNSSDConnection::Lock lock(connection_);
    connection_.registrations_.erase(this);
    if (group_) avahi_entry_group_free(group_);
}

// "Desk" becomes "Desk #2", then "Desk #3". If Avahi offers no alternative, the name stays.
void ServiceRegistration::rename() {
    char* alternative = avahi_alternative_service_name(name_.c_str());
    if (alternative) name_ = alternative;
    avahi_free(alternative);
}

int ServiceRegistration::publish() {
    // Cleared even if publishing then fails, so the next running state does not retry unless a
    // host change marks it pending again.
    pending_ = false;
    AvahiStringList* txt = txtList(txt_);
    int error = 0;
    for (int attempt = 0;; ++attempt) {
        error = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                     name_.c_str(), type_.base.c_str(), nullptr, nullptr, port_, txt);
        // Attempts 0 to 99 may rename and attempt 100 is the last, after which the collision is
        // returned as the error.
        if (error != AVAHI_ERR_COLLISION || attempt == kRenameAttempts) break;
        rename(); // another service of this computer has the name
    }
    avahi_string_list_free(txt);
    // Added after the loop, so that subtypes refer to the name that was finally accepted.
    for (const auto& subtype : type_.subtypes) {
        if (error < 0) break;
        error = avahi_entry_group_add_service_subtype(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                      name_.c_str(), type_.base.c_str(), nullptr, subtype.c_str());
    }
    if (error >= 0) error = avahi_entry_group_commit(group_);
    // Leaves no half-filled group behind, such as a service without one of its subtypes.
    if (error < 0) avahi_entry_group_reset(group_);
    return error;
}

void ServiceRegistration::withdrawForHostChange() {
    // A group already pending holds no entries, so two such states in a row reset it once. An
    // alternative name is kept for the next publish.
    if (!pending_) avahi_entry_group_reset(group_);
    pending_ = true;
}

void ServiceRegistration::send(int errorCode) const {
    // Everything is copied, the name as it is now, so the closure never touches the registration,
    // which may be gone by then.
    replies_.async([open = open_, reply = reply_, errorCode, name = name_] {
        if (open->load()) reply(errorCode, name);
    });
}

void ServiceRegistration::groupChanged(AvahiEntryGroup* group, int state, void* self) {
    auto* r = static_cast<ServiceRegistration*>(self);
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        r->send(0);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION: {
        // Another computer announces the name: the entries are already
        // withdrawn, so they go out again under the next alternative.
        r->rename();
        // Clears the entries made under the old name before publish fills the same group again.
        avahi_entry_group_reset(group);
        if (const int error = r->publish(); error < 0) r->send(error);
        break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
        r->send(avahi_client_errno(avahi_entry_group_get_client(group)));
        break;
    default:
        break;
    }
}

} // namespace brevanto::dnssd
