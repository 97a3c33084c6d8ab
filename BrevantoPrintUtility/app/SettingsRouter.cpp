/*
 * Keeps one router, made on first use under the application object; selecting the tab already
 * selected still emits the signal.
 */
#include "BrevantoPrintUtility/app/SettingsRouter.h"

#include <QCoreApplication>

namespace brevanto::utility {

SettingsRouter& SettingsRouter::shared() {
    static SettingsRouter* router = new SettingsRouter(QCoreApplication::instance());
    return *router;
}

void SettingsRouter::setSelectedTab(SettingsTab tab) {
    selectedTab_ = tab;
    Q_EMIT selectedTabChanged(tab);
}

} // namespace brevanto::utility
