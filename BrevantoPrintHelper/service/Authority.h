#pragma once
// Whether a caller on the system bus may change the system's print queues:
// polkit decides, for the caller's unique bus name, with the user asked for
// authentication when the action's defaults say so.
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace brevanto::helper {

class Authority {
public:
    virtual ~Authority() = default;
    // Blocks until polkit answers; no answer or an error is a refusal.
    virtual bool authorised(const std::string& busName) = 0;
};

class PolkitAuthority : public Authority {
public:
    explicit PolkitAuthority(GDBusConnection* bus) : bus_(bus) {}
    bool authorised(const std::string& busName) override;

private:
    GDBusConnection* bus_;
};

} // namespace brevanto::helper
