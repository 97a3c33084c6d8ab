/*
 * Passes the shell's requests for the server agent and the Devices page on to the shared objects
 * that carry them out.
 */
#include "BrevantoPrintUtility/app/program/ServicesBridge.h"

#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/services/agent/ServerManager.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"

namespace brevanto::utility {

void ManagedServerAgent::registerAgent(std::function<void(const QString& message)> done) {
    // The result comes from background work, so it is posted to the main thread before done sees
    // it.
    ServerManager::shared().registerAgentInBackground([done = std::move(done)](std::string message) {
        postToMainThread([done, message = QString::fromStdString(message)] { done(message); });
    });
}

void ManagedServerAgent::restartServer() { ServerHealth::shared().restartServer(); }

void ManagedServerAgent::repairServer() { ServerHealth::shared().repairServer(); }

void SettingsPageRouter::openDevicesSettings() {
    SettingsRouter& router = SettingsRouter::shared();
    router.setSelectedTab(SettingsTab::devices);
    if (bringToFront_) bringToFront_();
    // Read only after bringToFront_, so an opener installed by that call is used at once; with
    // none, the router keeps the wish.
    if (router.openSettings())
        router.openSettings()();
    else
        router.setWantsSettings(true);
}

} // namespace brevanto::utility
