#include "BrevantoPrintUtility/services/health/ServerHealth.h"


#include <algorithm>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintUtility/services/agent/PortProbe.h"
#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/services/agent/ServerManager.h"

namespace brevanto::utility {

ServerHealth::ServerHealth(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)), statuses_(std::make_shared<const Statuses>()) {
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

ServerHealth::PollResult ServerHealth::read(const Environment& env, const std::shared_ptr<const Statuses>& before) {
    PollResult result;
    result.status = env.readStatus();
    result.records = env.readRecords();
    result.fresh = result.status && result.status->isFresh(env.now());
    if (!result.fresh) result.probed = env.probe();
    auto statuses = std::make_shared<Statuses>();
    if (result.status) {
        // One id listed twice (two printers configured with one id): the
        // later entry is what the server wrote last for it.
        for (auto& printer : result.status->printers) {
            std::string id = printer.printerID;
            statuses->insert_or_assign(std::move(id), std::move(printer));
        }
        result.status->printers = {};
    }
    // Both maps in id order: one walk over the two.
    static const Statuses none;
    const Statuses& old = before ? *before : none;
    auto a = old.begin(), b = statuses->cbegin();
    while (a != old.end() || b != statuses->cend()) {
        if (b == statuses->cend() || (a != old.end() && a->first < b->first)) {
            result.changedStatuses.push_back(a->first);
            ++a;
        } else if (a == old.end() || b->first < a->first) {
            result.changedStatuses.push_back(b->first);
            ++b;
        } else {
            if (!(a->second == b->second)) result.changedStatuses.push_back(a->first);
            ++a;
            ++b;
        }
    }
    result.statuses = std::move(statuses);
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
    // The reader's queue is joined before this object's fields go.
    reader_.async([this, env = env_, self = QPointer<ServerHealth>(this)]() mutable {
        PollResult result = read(env, readerStatuses_);
        readerStatuses_ = result.statuses;
        postToMainThread([self = std::move(self), result = std::move(result)]() mutable {
            if (self) self->apply(std::move(result));
        });
    });
}

void ServerHealth::apply(PollResult result) {
    records_ = std::move(result.records);
    Q_EMIT recordsChanged();
    // The map the reader made; the one it replaces is freed on the reader's
    // thread, as tens of thousands of entries take a while to free.
    std::shared_ptr<const Statuses> old =
        std::exchange(statuses_, result.statuses ? std::move(result.statuses) : std::make_shared<const Statuses>());
    reader_.async([old = std::move(old)] {});
    changedStatuses_ = std::move(result.changedStatuses);
    // Whether the server runs is assigned first: a listener to the statuses
    // of a server that has just stopped need not look at them.
    const std::optional<bool> running = result.fresh ? std::optional<bool>(true) : result.probed;
    if (running) running_ = *running;
    Q_EMIT statusesChanged();
    if (running) {
        Q_EMIT runningChanged();
        if (*running) setRestarting(false);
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
