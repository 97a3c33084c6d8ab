#pragma once
// The three values of the app's updater that the menu and the settings window
// show: whether a check can start now, automatic checks, and the last check.
// Lives on the main thread; values from the updater are moved there first.
#include <QDateTime>
#include <QMetaObject>
#include <QObject>

#include <optional>
#include <vector>

namespace brevanto::utility {

class UpdaterModel : public QObject {
    Q_OBJECT
public:
    static UpdaterModel& shared();
    explicit UpdaterModel(QObject* parent = nullptr) : QObject(parent) {}
    ~UpdaterModel() override;

    bool canCheck() const { return canCheck_; }
    bool automaticChecks() const { return automaticChecks_; }
    const std::optional<QDateTime>& lastChecked() const { return lastChecked_; }

    // Publishes the value, then writes it to the updater's own setting.
    void setAutomaticChecks(bool on);

    // Connects to the updater of AppDelegate::shared(): reads automatic checks
    // and the last check once, then follows can-check and the last check.
    // Does nothing without a delegate or an updater, or when already bound.
    void bind();
    std::size_t subscriptionCount() const { return observers_.size(); }

Q_SIGNALS:
    void canCheckChanged(bool canCheck);
    void automaticChecksChanged(bool on);
    void lastCheckedChanged();

private:
    void setCanCheck(bool value);
    void setLastChecked(std::optional<QDateTime> value);

    bool canCheck_ = false;
    bool automaticChecks_ = false;
    std::optional<QDateTime> lastChecked_;
    std::vector<QMetaObject::Connection> observers_;
};

} // namespace brevanto::utility
