#include "BrevantoPrintUtility/settings/GeneralSettingsView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/UpdaterModel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/settings/GeneralSettingsController.h"
#include "BrevantoPrintUtility/settings/SettingsWidgets.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

namespace {

struct Tile {
    AppAppearance appearance;
    const char* title;
    const char* symbol;
    const char* objectName;
};
constexpr Tile tiles[] = {
    {AppAppearance::system, "System", "circle.lefthalf.filled", "appearanceSystemTile"},
    {AppAppearance::light, "Light", "sun.max.fill", "appearanceLightTile"},
    {AppAppearance::dark, "Dark", "moon.fill", "appearanceDarkTile"},
};

} // namespace

GeneralSettingsView::GeneralSettingsView(GeneralSettingsController* controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller ? controller
                             : new GeneralSettingsController(model::ConfigStore::shared(), LanguageSetting::shared(),
                                                             UpdaterModel::shared(), this)) {
    setObjectName(QStringLiteral("generalSettings"));
    if (controller) controller->setParent(this);
    QVBoxLayout* column = scrollingColumn(this);

    auto* header = new PanelHeader(
        QStringLiteral("gearshape.fill"), localised("General"),
        localised("How the app looks, its language and updates, and sharing printers on your network."));
    header->setObjectName(QStringLiteral("generalHeader"));
    column->addWidget(header);

    auto* appearance = new CardGroup(localised("Appearance"), QStringLiteral("paintbrush.fill"));
    appearance->setObjectName(QStringLiteral("appearanceCard"));
    auto* tileRow = new QWidget;
    auto* tileLayout = new QHBoxLayout(tileRow);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->setSpacing(10);
    for (std::size_t i = 0; i < std::size(tiles); ++i) {
        const Tile& t = tiles[i];
        auto* tile = new TileChoice(QString::fromLatin1(t.symbol), localised(t.title), false, false,
                                    [this, a = t.appearance] { controller_->chooseAppearance(a); });
        tile->setObjectName(QString::fromLatin1(t.objectName));
        tile->setAccessibleName(localised(t.title));
        tileLayout->addWidget(tile, 1, Qt::AlignVCenter);
        tiles_[i] = tile;
    }
    appearance->addRow(tileRow);
    column->addWidget(appearance);

    auto* language = new CardGroup(localised("Language"), QStringLiteral("globe"),
                                   localised("Menus and system dialogs change language the next time the app opens."));
    language->setObjectName(QStringLiteral("languageCard"));
    language_ = new StretchPopup;
    language_->setObjectName(QStringLiteral("languagePopup"));
    language_->setAccessibleName(localised("Language"));
    language->addRow(language_);
    column->addWidget(language);

    auto* updates = new CardGroup(localised("Updates"), QStringLiteral("arrow.down.circle.fill"));
    updates->setObjectName(QStringLiteral("updatesCard"));
    automatic_ = toggleRow(localised("Check for updates automatically"), QStringLiteral("automaticUpdatesRow"), false);
    updates->addRow(automatic_);
    updates->addRow(divider());
    auto* statusRow = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    status_ = plainLabel(QString(), QStringLiteral("updateStatusLabel"));
    setSecondary(status_);
    statusLayout->addWidget(status_, 0, Qt::AlignVCenter);
    statusLayout->addStretch(1);
    check_ = new QPushButton(localised("Check For Updates..."));
    check_->setObjectName(QStringLiteral("checkForUpdatesButton"));
    check_->setAccessibleName(check_->text());
    statusLayout->addWidget(check_, 0, Qt::AlignVCenter);
    updates->addRow(statusRow);
    column->addWidget(updates);

    auto* sharing = new CardGroup(
        localised("Network Sharing"), QStringLiteral("wifi"),
        localised("When Bonjour sharing is on, printers marked as shared are published on the local network. AirPrint "
                  "additionally advertises them to Apple devices. Both are off by default."));
    sharing->setObjectName(QStringLiteral("sharingCard"));
    bonjour_ = toggleRow(localised("Share printers over Bonjour"), QStringLiteral("bonjourSharingRow"), false);
    sharing->addRow(bonjour_);
    sharing->addRow(divider());
    airPrint_ = toggleRow(localised("Enable AirPrint"), QStringLiteral("airPrintRow"), false);
    sharing->addRow(airPrint_);
    column->addWidget(sharing);

    problem_ = problemLabel(QStringLiteral("documentProblemLabel"));
    column->addWidget(problem_);
    column->addStretch(1);

    connect(language_, &StretchPopup::selectionChosen, controller_, &GeneralSettingsController::chooseLanguage);
    connect(automatic_, &CardToggleRow::toggled, controller_, &GeneralSettingsController::setAutomaticChecks);
    connect(check_, &QPushButton::clicked, controller_, &GeneralSettingsController::checkForUpdates);
    connect(bonjour_, &CardToggleRow::toggled, controller_, &GeneralSettingsController::setBonjourSharingEnabled);
    connect(airPrint_, &CardToggleRow::toggled, controller_, &GeneralSettingsController::setAirPrintEnabled);
    for (auto signal : {&GeneralSettingsController::sharingChanged, &GeneralSettingsController::appearanceChanged,
                        &GeneralSettingsController::updatesChanged, &GeneralSettingsController::documentProblemChanged})
        connect(controller_, signal, this, &GeneralSettingsView::sync);
    sync();
}

void GeneralSettingsView::showEvent(QShowEvent* event) {
    controller_->load();
    QWidget::showEvent(event);
}

void GeneralSettingsView::sync() {
    for (std::size_t i = 0; i < std::size(tiles); ++i) tiles_[i]->setSelected(controller_->appearance() == tiles[i].appearance);
    language_->present(controller_->languageSelection(), GeneralSettingsController::languageOptions());
    automatic_->setOn(controller_->automaticChecks());
    status_->setText(controller_->updateStatusText());
    status_->setAccessibleName(status_->text());
    check_->setEnabled(controller_->canCheckForUpdates());
    bonjour_->setOn(controller_->bonjourSharingEnabled());
    airPrint_->setOn(controller_->airPrintEnabled());
    airPrint_->setEnabled(controller_->airPrintSwitchable());
    showProblem(problem_, controller_->documentProblem());
}

} // namespace brevanto::utility
