#pragma once
// The Devices tab's state: a working copy of the approved devices (written
// whole on every change), the held jobs on show (re-read every 2 s while the
// tab is shown, on a worker: the held folder is anyone's to fill, and a
// folder of large files would otherwise hold up the window) and the names
// typed for devices waiting for approval.
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/settings/PendingDevices.h"

namespace brevanto::model {
class ConfigStore;
}

namespace brevanto::utility {

class DevicesController : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 2000;

    explicit DevicesController(model::ConfigStore& store, QObject* parent = nullptr);

    // The tab appears: reads both lists and starts the refresh; it disappears: stops it.
    void appear();
    void disappear();
    bool refreshing() const { return timer_.isActive(); }
    // Reads the approved devices, and starts reading the held jobs.
    void reloadDevices();
    // Starts reading the held jobs only (each tick); `heldJobsChanged`
    // follows when they differ from those on show.
    void refreshHeldJobs();
    // Whether a reading of the held jobs is under way.
    bool readingHeldJobs() const { return reading_; }

    const std::vector<model::AllowedDevice>& allowedDevices() const { return allowed_; }
    const std::vector<model::HeldJob>& heldJobs() const { return held_; }
    std::vector<PendingDevice> pendingDevices() const { return utility::pendingDevices(allowed_, held_); }
    std::vector<model::HeldJob> unidentifiedJobs() const { return utility::unidentifiedJobs(held_); }

    // The name field of a pending device, and typing into it (never saved).
    QString nameDraft(const PendingDevice& device) const;
    void setNameDraft(const PendingDevice& device, const QString& text);

    // By the pending device's id.
    void approveDevice(const std::string& pendingID);
    void discardHeldJob(const std::string& jobID);
    void removeDevice(const std::string& deviceID);
    // The rows of approved devices: the switch and the name field (saved as
    // typed, untrimmed). By the device's id: a field commits as its focus
    // leaves, which may be after a removal rebuilt the rows, and the position
    // the row was built at may then hold another device. The position only
    // tells apart entries that share an id.
    void setDeviceEnabled(const std::string& deviceID, std::size_t position, bool on);
    void setDeviceName(const std::string& deviceID, std::size_t position, const QString& name);

    const QString& documentProblem() const { return documentProblem_; }

Q_SIGNALS:
    // The list of approved devices changed in its rows (not in a field typed into).
    void allowedDevicesReset();
    // The held jobs or what is derived from them may show differently.
    void heldJobsChanged();
    void documentProblemChanged();

private:
    // The entry with `deviceID`, the one at `position` among equals; none when it is gone.
    std::optional<std::size_t> deviceEntry(const std::string& deviceID, std::size_t position) const;
    void setAllowed(std::vector<model::AllowedDevice> devices, bool rowsChanged);
    void saveAllowedDevices();
    void takeHeldJobs(std::vector<model::HeldJob> jobs, unsigned generation);

    model::ConfigStore& store_;
    std::vector<model::AllowedDevice> allowed_;
    std::vector<model::HeldJob> held_;
    std::map<std::string, std::string> nameDrafts_;
    QTimer timer_;
    QString documentProblem_;
    bool reading_ = false;
    bool readAgain_ = false;
    // Counts the discards: a reading that began before one may still hold
    // the job discarded.
    unsigned heldGeneration_ = 0;
};

} // namespace brevanto::utility
