#include "BrevantoPrintUtility/services/health/ServerHealth.h"


#include <algorithm>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintUtility/services/agent/PortProbe.h"
#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/services/agent/ServerManager.h"

namespace brevanto::utility {

ServerHealth::ServerHealth(Environment environment, QObject* parent) : QObject(parent), env_(std::move(environment)) {
    if (!env_.readStatus) env_.readStatus = [] { return server::JobHistoryStore::shared().serverStatus(); };
    if (!env_.readRecords) env_.readRecords = [] { return server::JobHistoryStore::shared().records(); };
    if (!env_.probe) env_.probe = [] { return serverPortAnswers(); };
    if (!env_.now) env_.now = [] { return std::chrono::system_clock::now(); };
    if (!env_.agent) env_.agent = &ServerManager::shared();
}

ServerHealth::~ServerHealth() = default;

ServerHealth& ServerHealth::shared() {
    static auto* health = new ServerHealth(Environment{}); // kept for the life of the app
    return *health;
}

ServerHealth::PollResult ServerHealth::read(const Environment& env) {
    PollResult result;
    result.status = env.readStatus();
    result.records = env.readRecords();
    result.fresh = result.status && result.status->isFresh(env.now());
    if (!result.fresh) result.probed = env.probe();
    return result;
}

void ServerHealth::poll() {
    if (reading_) {
        pollAgain_ = true;
        return;
    }
    reading_ = true;
    // The result is posted to the application object, which outlives this
    // one; the guard drops it when this monitor is gone by then.
    reader_.async([env = env_, self = QPointer<ServerHealth>(this)]() mutable {
        PollResult result = read(env);
        postToMainThread([self = std::move(self), result = std::move(result)]() mutable {
            if (self) self->apply(std::move(result));
        });
    });
}

void ServerHealth::apply(PollResult result) {
    records_ = std::move(result.records);
    Q_EMIT recordsChanged();
    statuses_.clear();
    // One id listed twice (two printers configured with one id): the later
    // entry is what the server wrote last for it.
    if (result.status)
        for (const auto& printer : result.status->printers) statuses_.insert_or_assign(printer.printerID, printer);
    Q_EMIT statusesChanged();
    if (result.fresh) {
        running_ = true;
        Q_EMIT runningChanged();
        setRestarting(false);
    } else if (result.probed) {
        running_ = *result.probed;
        Q_EMIT runningChanged();
        if (*result.probed) setRestarting(false);
    }
    reading_ = false;
    Q_EMIT polled();
    if (pollAgain_) {
        pollAgain_ = false;
        poll();
    }
}

void ServerHealth::start() {
    if (timer_) return;
    poll();
    timer_ = new QTimer(this);
    timer_->setInterval(static_cast<int>(env_.pollInterval.count()));
    connect(timer_, &QTimer::timeout, this, &ServerHealth::poll);
    timer_->start();
}

int ServerHealth::attentionCount() const {
    return static_cast<int>(std::count_if(records_.begin(), records_.end(), [](const server::JobRecord& r) {
        return r.state == server::JobRecord::State::waiting || r.state == server::JobRecord::State::failed;
    }));
}

void ServerHealth::setRestarting(bool value) {
    restarting_ = value;
    Q_EMIT restartingChanged();
}

void ServerHealth::restartServer() {
    setRestarting(true);
    // Asking systemd may take its time-out: the window stays live and shows
    // the restart meanwhile.
    env_.agent->restartInBackground();
    QTimer::singleShot(env_.restartWindow, this, [this] { setRestarting(false); });
}

void ServerHealth::repairServer() {
    setRestarting(true);
    env_.agent->reRegisterInBackground();
    QTimer::singleShot(env_.repairWindow, this, [this] { setRestarting(false); });
}

} // namespace brevanto::utility
