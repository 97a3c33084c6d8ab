/*
 * Keeps a copy of the approved devices and of the held jobs in memory and tells the view by
 * signals when either changes. Edits go through setAllowed(), which replaces the copy, writes the
 * whole list to the store and then signals. Held jobs are read on a worker, one reading at a time,
 * and handed back to the main thread, which alone touches the members. A generation counter keeps
 * a reading that overlaps a discard from bringing the job back.
 */
#include "BrevantoPrintUtility/settings/DevicesController.h"

#include <QPointer>

#include <algorithm>

#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/model/ShownText.h"

#include "BrevantoPrintUtility/settings/SettingWrite.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

namespace {

// Enough UTF-8 for the most a name shows (four bytes a character).
constexpr std::size_t shownNameBytes = std::size_t(maxShownNameLength) * 4 + 4;

} // namespace

// The timer is only prepared here; it runs between appear() and disappear().
DevicesController::DevicesController(model::ConfigStore& store, QObject* parent) : QObject(parent), store_(store) {
    timer_.setInterval(refreshIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &DevicesController::refreshHeldJobs);
}

void DevicesController::appear() {
    reloadDevices();
    timer_.start();
}

void DevicesController::disappear() { timer_.stop(); }

void DevicesController::reloadDevices() {
    allowed_ = store_.documentView()->allowedDevices;
    Q_EMIT allowedDevicesReset();
    refreshHeldJobs();
}

// Requests made during a reading merge into a single further one, so a slow folder cannot pile up
// workers.
void DevicesController::refreshHeldJobs() {
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    // The controller may be destroyed before the worker ends, so the result is delivered through a
    // guarded pointer. The worker itself uses only the store, which must outlive the reading.
    QPointer<DevicesController> self(this);
    model::ConfigStore* store = &store_;
    const unsigned generation = heldGeneration_;
    runInBackground([self, store, generation] {
        auto jobs = shownHeldJobs(store->readHeldJobs());
        // The tab shows a job's name cut to a line: a held file of a
        // megabyte of name need not be held, copied and compared whole.
        for (model::HeldJob& job : jobs)
            if (job.jobName.size() > shownNameBytes) job.jobName.resize(shownNameBytes);
        postToMainThread([self, jobs = std::move(jobs), generation]() mutable {
            if (self) self->takeHeldJobs(std::move(jobs), generation);
        });
    });
}

// A reading begun at generation 0 is dropped if a discard has since made it 1, and a new one is
// started. reading_ is cleared first, or that refreshHeldJobs() would merely note the wish and
// return.
void DevicesController::takeHeldJobs(std::vector<model::HeldJob> jobs, unsigned generation) {
    reading_ = false;
    const bool again = std::exchange(readAgain_, false) || generation != heldGeneration_;
    if (generation == heldGeneration_ && jobs != held_) {
        held_ = std::move(jobs);
        Q_EMIT heldJobsChanged();
    }
    if (again) refreshHeldJobs();
}

QString DevicesController::nameDraft(const PendingDevice& device) const {
    return QString::fromStdString(pendingDeviceName(device, nameDrafts_));
}

void DevicesController::setNameDraft(const PendingDevice& device, const QString& text) {
    nameDrafts_[nameDraftKey(device)] = text.toStdString();
}

// Works on a copy of the list, so a refused approval changes nothing. The pending devices are
// derived from the approved ones, hence the second signal although held_ is untouched.
void DevicesController::approveDevice(const std::string& pendingID) {
    for (const auto& device : pendingDevices()) {
        if (device.id != pendingID) continue;
        auto devices = allowed_;
        if (!utility::approveDevice(devices, nameDrafts_, device)) return;
        setAllowed(std::move(devices), true);
        Q_EMIT heldJobsChanged();
        return;
    }
}

// The job leaves held_ at once, without waiting for the next reading. The store is called first,
// while the iterator is still valid.
void DevicesController::discardHeldJob(const std::string& jobID) {
    auto it = std::find_if(held_.begin(), held_.end(), [&](const model::HeldJob& j) { return j.id == jobID; });
    if (it == held_.end()) return;
    store_.removeHeldJob(*it);
    ++heldGeneration_;
    std::erase_if(held_, [&](const model::HeldJob& j) { return j.id == jobID; });
    Q_EMIT heldJobsChanged();
}

void DevicesController::removeDevice(const std::string& deviceID) {
    auto devices = allowed_;
    if (std::erase_if(devices, [&](const model::AllowedDevice& d) { return d.id == deviceID; }) == 0) return;
    setAllowed(std::move(devices), true);
    Q_EMIT heldJobsChanged();
}

// Device B built at position 1 moves to 0 when the entry before it is removed: position 1 no
// longer matches, and the search by id finds it.
std::optional<std::size_t> DevicesController::deviceEntry(const std::string& deviceID, std::size_t position) const {
    if (position < allowed_.size() && allowed_[position].id == deviceID) return position;
    for (std::size_t i = 0; i < allowed_.size(); ++i)
        if (allowed_[i].id == deviceID) return i;
    return std::nullopt;
}

// Passes false for the rows: the switch already shows the new state, and a reset would rebuild it
// while it is still signalling.
void DevicesController::setDeviceEnabled(const std::string& deviceID, std::size_t position, bool on) {
    const auto entry = deviceEntry(deviceID, position);
    if (!entry || allowed_[*entry].enabled == on) return;
    auto devices = allowed_;
    devices[*entry].enabled = on;
    setAllowed(std::move(devices), false);
    // A device switched off waits for approval again when it has held jobs.
    Q_EMIT heldJobsChanged();
}

void DevicesController::setDeviceName(const std::string& deviceID, std::size_t position, const QString& name) {
    const auto entry = deviceEntry(deviceID, position);
    if (!entry) return;
    auto devices = allowed_;
    devices[*entry].name = name.toStdString();
    setAllowed(std::move(devices), false);
}

// An equal list is neither written nor signalled, so committing an unchanged name costs no write.
// The copy is replaced before the signal because listeners read it back through allowedDevices().
void DevicesController::setAllowed(std::vector<model::AllowedDevice> devices, bool rowsChanged) {
    if (devices == allowed_) return;
    allowed_ = std::move(devices);
    saveAllowedDevices();
    if (rowsChanged) Q_EMIT allowedDevicesReset();
}

void DevicesController::saveAllowedDevices() {
    if (noteSettingWrite(documentProblem_, writeSetting(store_, [&] { return store_.setAllowedDevices(allowed_); })))
        Q_EMIT documentProblemChanged();
}

} // namespace brevanto::utility
