/*
 * Builds the tabbed settings page and keeps its current tab and the router's selection in step.
 * Tab positions and SettingsTab values are turned into each other by plain casts, so the order in
 * which pages are added is part of the contract. The router is held by reference and must outlive
 * the view.
 */
#include "BrevantoPrintUtility/settings/SettingsRootView.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/settings/DevicesSettingsView.h"
#include "BrevantoPrintUtility/settings/EmailSettingsView.h"
#include "BrevantoPrintUtility/settings/GeneralSettingsView.h"
#include "BrevantoPrintUtility/settings/SettingsWidgets.h"
#include "BrevantoPrintUtility/settings/WatchedFoldersSettingsView.h"

namespace brevanto::utility {

SettingsRootView::SettingsRootView(SettingsRouter& router, QWidget* parent) : QWidget(parent), router_(router) {
    setObjectName(QStringLiteral("settingsRootView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    tabs_->setDocumentMode(true);
    layout->addWidget(tabs_);
    struct Tab {
        QWidget* content;
        const char* label;
        const char* symbol;
    };
    // In the order of SettingsTab.
    const Tab tabs[] = {
        {new GeneralSettingsView, "General", "gearshape"},
        {new WatchedFoldersSettingsView, "Watched Folders", "folder.badge.gearshape"},
        {new DevicesSettingsView, "Devices", "laptopcomputer.and.iphone"},
        {new EmailSettingsView, "Email", "envelope"},
    };
    for (const Tab& t : tabs) {
        const int index = tabs_->addTab(t.content, symbolIcon(QString::fromLatin1(t.symbol), 16, ViewColour::text),
                                        localised(t.label));
        t.content->setAccessibleName(localised(t.label));
        tabs_->setTabToolTip(index, QString());
    }
    // Done before the connections below, so taking over the router's tab isn't reported back to
    // it.
    tabs_->setCurrentIndex(static_cast<int>(router_.selectedTab()));
    // The comparison ends the round trip: a change from the router moves the tab widget, whose
    // signal then finds the router already on that tab. QTabWidget reports -1 when it has no
    // current tab, which is no SettingsTab value.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && static_cast<SettingsTab>(index) != router_.selectedTab())
            router_.setSelectedTab(static_cast<SettingsTab>(index));
    });
    connect(&router_, &SettingsRouter::selectedTabChanged, this,
            [this](SettingsTab tab) { tabs_->setCurrentIndex(static_cast<int>(tab)); });
}

SettingsTab SettingsRootView::tab() const { return static_cast<SettingsTab>(tabs_->currentIndex()); }

// QTabWidget returns null for a position it doesn't have.
QWidget* SettingsRootView::page(SettingsTab tab) const { return tabs_->widget(static_cast<int>(tab)); }

} // namespace brevanto::utility
