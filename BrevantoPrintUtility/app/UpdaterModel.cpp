/*
 * Mirrors the updater's state for the interface and emits a change signal only when a stored value
 * really differs. bind() copies the starting values, then queued signals drive the private
 * setters. Automatic checks go the other way, from setAutomaticChecks() to the updater.
 */
#include "BrevantoPrintUtility/app/UpdaterModel.h"

#include <QCoreApplication>

#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/SoftwareUpdater.h"

namespace brevanto::utility {

namespace {

SoftwareUpdater* currentUpdater() {
    AppDelegate* delegate = AppDelegate::shared();
    return delegate ? delegate->updaterController().updater() : nullptr;
}

} // namespace

UpdaterModel& UpdaterModel::shared() {
    // The parent is read on the first call only, so a call before the application object exists
    // would leave the model without one.
    static UpdaterModel* model = new UpdaterModel(QCoreApplication::instance());
    return *model;
}

UpdaterModel::~UpdaterModel() {
    for (const auto& c : observers_) disconnect(c);
}

void UpdaterModel::setAutomaticChecks(bool on) {
    if (automaticChecks_ != on) {
        automaticChecks_ = on;
        Q_EMIT automaticChecksChanged(on);
    }
    // Written even when the stored value did not change, which brings the updater into line if its
    // own setting differs.
    if (SoftwareUpdater* updater = currentUpdater()) updater->setAutomaticallyChecksForUpdates(automaticChecks_);
}

void UpdaterModel::bind() {
    SoftwareUpdater* updater = currentUpdater();
    // Without an updater observers_ stays empty, so a later bind() can still connect.
    if (!updater || !observers_.empty()) return;
    setAutomaticChecks(updater->automaticallyChecksForUpdates());
    setLastChecked(updater->lastUpdateCheckDate());
    // The updater may report from any thread: the queued connections bring
    // each value to this object's (the main) thread.
    setCanCheck(updater->canCheckForUpdates());
    observers_.push_back(connect(updater, &SoftwareUpdater::canCheckForUpdatesChanged, this,
                                 &UpdaterModel::setCanCheck, Qt::QueuedConnection));
    observers_.push_back(connect(updater, &SoftwareUpdater::lastUpdateCheckDateChanged, this,
                                 &UpdaterModel::setLastChecked, Qt::QueuedConnection));
}

void UpdaterModel::setCanCheck(bool value) {
    if (canCheck_ == value) return;
    canCheck_ = value;
    Q_EMIT canCheckChanged(value);
}

void UpdaterModel::setLastChecked(std::optional<QDateTime> value) {
    if (lastChecked_ == value) return;
    lastChecked_ = std::move(value);
    Q_EMIT lastCheckedChanged();
}

} // namespace brevanto::utility
