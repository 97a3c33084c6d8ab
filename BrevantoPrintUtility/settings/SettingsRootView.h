#pragma once
// The content of the settings window: four tabs whose selection is the
// router's `selectedTab`, in both directions, also while the window is open.
#include <QWidget>

#include "BrevantoPrintUtility/app/SettingsRouter.h"

class QTabWidget;

namespace brevanto::utility {

class SettingsRootView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRootView(SettingsRouter& router, QWidget* parent = nullptr);
    SettingsTab tab() const;
    QTabWidget* tabs() const { return tabs_; }
    // The content of a tab.
    QWidget* page(SettingsTab tab) const;

    static constexpr QSize windowSize{640, 480};
    QSize sizeHint() const override { return windowSize; }

private:
    SettingsRouter& router_;
    QTabWidget* tabs_;
};

} // namespace brevanto::utility
