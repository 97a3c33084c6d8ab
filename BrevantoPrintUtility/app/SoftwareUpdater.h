#pragma once
// What the app uses of a software-update framework: whether a check can start
// now, the automatic-checks setting, the last check's time and "check now".
// The controller owns the one updater of the process.
#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>

namespace brevanto::utility {

class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SoftwareUpdater() override = default;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    // May be emitted on any thread.
    void canCheckForUpdatesChanged(bool canCheck);
    void lastUpdateCheckDateChanged(std::optional<QDateTime> date);
};

class UpdaterController {
public:
    explicit UpdaterController(std::unique_ptr<SoftwareUpdater> updater) : updater_(std::move(updater)) {}
    // None when the controller runs without an updater.
    SoftwareUpdater* updater() const { return updater_.get(); }

private:
    std::unique_ptr<SoftwareUpdater> updater_;
};

} // namespace brevanto::utility
