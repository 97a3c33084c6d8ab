#include "BrevantoPrintUtility/settings/SettingsRootView.h"

namespace brevanto::utility {

SettingsRootView::SettingsRootView(SettingsRouter& router, QWidget* parent) : QWidget(parent), tab_(router.selectedTab()) {
    setObjectName(QStringLiteral("settingsRootView"));
    connect(&router, &SettingsRouter::selectedTabChanged, this, [this](SettingsTab tab) { tab_ = tab; });
}

} // namespace brevanto::utility
