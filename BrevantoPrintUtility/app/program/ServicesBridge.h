#pragma once
// Where the shell meets the app's services: the server agent behind the
// Server menu and the launch's registration, and the page the app's own URL
// scheme asks for.
#include <functional>

#include "BrevantoPrintUtility/app/ServerAgent.h"
#include "BrevantoPrintUtility/services/urls/AppPageRouter.h"

namespace brevanto::utility {

// Registration through the app's ServerManager, restart and repair through
// ServerHealth (which shows the server as restarting meanwhile).
class ManagedServerAgent final : public ServerAgent {
public:
    void registerAgent(std::function<void(const QString& message)> done) override;
    void restartServer() override;
    void repairServer() override;
};

// "brevantoprintcolour://devices": the settings window at its Devices tab,
// the app brought to the front. The settings window opens at once when the
// main window has installed its opener, else once the main window is shown.
class SettingsPageRouter final : public AppPageRouter {
public:
    explicit SettingsPageRouter(std::function<void()> bringToFront) : bringToFront_(std::move(bringToFront)) {}
    void openDevicesSettings() override;

private:
    std::function<void()> bringToFront_;
};

} // namespace brevanto::utility
