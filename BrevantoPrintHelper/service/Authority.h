#pragma once
// Whether a caller on the system bus may change the system's print queues:
// polkit decides, for the caller's unique bus name, with the user asked for
// authentication when the action's defaults say so.
#include <functional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace brevanto::helper {

class Authority {
public:
    virtual ~Authority() = default;
    // Asks and returns at once; `done` runs once, on the thread whose
    // main context was the default when asked, with the answer. No answer
    // (within five minutes: the user may be typing a password) or an error
    // is a refusal.
    virtual void check(const std::string& busName, std::function<void(bool authorised)> done) = 0;
};

// Asks polkit with an asynchronous call, so a check waiting for the user
// holds no thread.
class PolkitAuthority : public Authority {
public:
    explicit PolkitAuthority(GDBusConnection* bus) : bus_(bus) {}
    void check(const std::string& busName, std::function<void(bool authorised)> done) override;

private:
    GDBusConnection* bus_;
};

} // namespace brevanto::helper
