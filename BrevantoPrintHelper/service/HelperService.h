#pragma once
// The helper's object on the system bus. Each caller's unique name counts as
// one open connection of the idle count until it leaves the bus; every queue
// change is authorised through polkit first and runs on a thread of its own,
// so the version query is answered at once even while a queue is installed.
#include <set>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;

namespace brevanto::helper {

class Authority;
class IdleExit;
class QueueInstallation;

class HelperService {
public:
    HelperService(GDBusConnection* bus, Authority& authority, QueueInstallation& queues, IdleExit& idle);
    ~HelperService();
    HelperService(const HelperService&) = delete;
    HelperService& operator=(const HelperService&) = delete;

    // Registers the object; false with `error` set when the bus refuses.
    bool exportObject(std::string& error);

    void handle(GDBusMethodInvocation* invocation);
    void clientLeft(const std::string& name);

private:
    void noteClient(const std::string& name);

    GDBusConnection* bus_;
    Authority& authority_;
    QueueInstallation& queues_;
    IdleExit& idle_;
    unsigned registration_ = 0;
    unsigned subscription_ = 0;
    std::set<std::string> clients_; // unique names of the callers on the bus
};

} // namespace brevanto::helper
