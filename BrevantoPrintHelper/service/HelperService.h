#pragma once
// The helper's object on the system bus. Each caller's unique name counts as
// one open connection of the idle count until it leaves the bus. A queue
// change is judged first (its size and shape, so nothing malformed waits for
// anyone), then counted against the requests already waiting, per user of
// the system and in all (beyond either bound the answer is "busy" at once),
// then authorised through polkit without a thread waiting for it, and only
// then carried out on the one worker thread, so the version query is
// answered at once even while a queue is installed.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;

namespace brevanto::dispatch {
class SerialQueue;
}

namespace brevanto::helper {

class Authority;
class IdleExit;
class QueueInstallation;

class HelperService {
public:
    // Requests waiting for polkit or the worker: per user and in all.
    static constexpr int maxWaitingPerUser = 4;
    static constexpr int maxWaiting = 16;

    HelperService(GDBusConnection* bus, Authority& authority, QueueInstallation& queues, IdleExit& idle);
    ~HelperService();
    HelperService(const HelperService&) = delete;
    HelperService& operator=(const HelperService&) = delete;

    // Registers the object; false with `error` set when the bus refuses.
    bool exportObject(std::string& error);

    void handle(GDBusMethodInvocation* invocation);
    void clientLeft(const std::string& name);

    struct Request;

private:
    void noteClient(const std::string& name);
    void admit(std::shared_ptr<Request> request, unsigned uid);
    void authorised(std::shared_ptr<Request> request, bool allowed);
    void finish(const Request& request);

    GDBusConnection* bus_;
    Authority& authority_;
    QueueInstallation& queues_;
    IdleExit& idle_;
    unsigned registration_ = 0;
    unsigned subscription_ = 0;
    std::set<std::string> clients_; // unique names of the callers on the bus
    std::mutex waitingLock_;
    std::map<unsigned, int> waitingByUser_;
    int waiting_ = 0;
    std::unique_ptr<dispatch::SerialQueue> worker_;
};

} // namespace brevanto::helper
