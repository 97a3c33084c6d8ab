#include "BrevantoPrintUtility/app/program/ServicesBridge.h"

#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/services/agent/ServerManager.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"

namespace brevanto::utility {

QString ManagedServerAgent::registerAgent() { return QString::fromStdString(ServerManager::shared().registerAgent()); }

void ManagedServerAgent::restartServer() { ServerHealth::shared().restartServer(); }

void ManagedServerAgent::repairServer() { ServerHealth::shared().repairServer(); }

void SettingsPageRouter::openDevicesSettings() {
    SettingsRouter& router = SettingsRouter::shared();
    router.setSelectedTab(SettingsTab::devices);
    if (bringToFront_) bringToFront_();
    if (router.openSettings())
        router.openSettings()();
    else
        router.setWantsSettings(true);
}

} // namespace brevanto::utility
