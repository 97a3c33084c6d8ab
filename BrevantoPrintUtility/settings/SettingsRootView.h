#pragma once
// The content of the settings window: the tab that SettingsRouter selects.
// The tabs themselves are still to come: for now an empty area that follows
// the router.
#include <QWidget>

#include "BrevantoPrintUtility/app/SettingsRouter.h"

namespace brevanto::utility {

class SettingsRootView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRootView(SettingsRouter& router, QWidget* parent = nullptr);
    SettingsTab tab() const { return tab_; }

private:
    SettingsTab tab_;
};

} // namespace brevanto::utility
