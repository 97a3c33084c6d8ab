#pragma once
// Which tab the settings window shows, and how other parts of the app open it:
// the main window installs `openSettings` when it is shown; a request that
// comes before sets `wantsSettings`, which the main window then consumes.
#include <QObject>

#include <functional>

namespace brevanto::utility {

enum class SettingsTab { general, watchedFolders, devices, email };

class SettingsRouter : public QObject {
    Q_OBJECT
public:
    static SettingsRouter& shared();
    explicit SettingsRouter(QObject* parent = nullptr) : QObject(parent) {}

    SettingsTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(SettingsTab tab);

    const std::function<void()>& openSettings() const { return openSettings_; }
    void setOpenSettings(std::function<void()> action) { openSettings_ = std::move(action); }

    bool wantsSettings() const { return wantsSettings_; }
    void setWantsSettings(bool wants) { wantsSettings_ = wants; }

Q_SIGNALS:
    void selectedTabChanged(brevanto::utility::SettingsTab tab);

private:
    SettingsTab selectedTab_ = SettingsTab::general;
    std::function<void()> openSettings_;
    bool wantsSettings_ = false;
};

} // namespace brevanto::utility
