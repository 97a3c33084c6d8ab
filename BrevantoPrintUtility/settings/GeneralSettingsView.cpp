/*
 * Lays the tab out once as a column of cards and afterwards only updates the widgets in place. A
 * click or switch goes to the controller, whose signals all lead to sync(), which copies the whole
 * state back into the tiles, the pop-up, the switches and the problem label. The widgets therefore
 * hold no state that the controller does not also have. Showing the tab makes the controller load
 * the flags again, and that ends in sync() too.
 */
#include "BrevantoPrintUtility/settings/GeneralSettingsView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/settings/GeneralSettingsController.h"
#include "BrevantoPrintUtility/settings/SettingsWidgets.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/Edition.h"

namespace brevanto::utility {

namespace {

struct Tile {
    AppAppearance appearance;
    const char* title;
    const char* symbol;
    const char* objectName;
};
// The widget for entry i is kept at tiles_[i], and sync() pairs the two by that index. The array
// in the header has room for three, so another entry here needs a larger array there. The titles
// are keys for localised(), while the object names are used untranslated.
constexpr Tile tiles[] = {
    {AppAppearance::system, "System", "circle.lefthalf.filled", "appearanceSystemTile"},
    {AppAppearance::light, "Light", "sun.max.fill", "appearanceLightTile"},
    {AppAppearance::dark, "Dark", "moon.fill", "appearanceDarkTile"},
};

} // namespace

// The view owns its controller either way: one made here has the view as its parent from the
// start, and one passed in is given that parent below, so it is deleted with the view and the
// caller must not delete it or keep using it afterwards.
GeneralSettingsView::GeneralSettingsView(GeneralSettingsController* controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller ? controller
                             : new GeneralSettingsController(model::ConfigStore::shared(), LanguageSetting::shared(),
                                                             this)) {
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
        // A click only tells the controller. The selected look follows through appearanceChanged
        // and sync(); for the appearance already in use the controller returns early and no signal
        // comes.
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
                                   localised("The app's windows, menus and dialogs change language at once. File choosers of "
                                             "your desktop keep the desktop's language."));
    language->setObjectName(QStringLiteral("languageCard"));
    // Gets its options and its selection from the sync() at the end of the constructor.
    language_ = new StretchPopup;
    language_->setObjectName(QStringLiteral("languagePopup"));
    language_->setAccessibleName(localised("Language"));
    language->addRow(language_);
    column->addWidget(language);

    auto* updates = new CardGroup(localised("Updates"), QStringLiteral("arrow.down.circle.fill"));
    updates->setObjectName(QStringLiteral("updatesCard"));
    // The app comes in a package: the package manager updates it with the
    // rest of the system, so there is nothing to switch or check here.
    auto* packaged = plainLabel(localised("Your package manager keeps %@ up to date with the rest of your system.",
                                          std::string(model::Edition::displayName)),
                                QStringLiteral("updatesNote"));
    packaged->setWordWrap(true);
    updates->addRow(packaged);
    column->addWidget(updates);

    auto* sharing = new CardGroup(
        localised("Network Sharing"), QStringLiteral("wifi"),
        localised("When Bonjour sharing is on, printers marked as shared are published on the local network. AirPrint "
                  "additionally advertises them to Apple devices. Both are off by default."));
    sharing->setObjectName(QStringLiteral("sharingCard"));
    // Both rows are made with false whatever the document says; sync() sets them from the
    // controller, which has real values once load() has run.
    bonjour_ = toggleRow(localised("Share printers over Bonjour"), QStringLiteral("bonjourSharingRow"), false);
    sharing->addRow(bonjour_);
    sharing->addRow(divider());
    airPrint_ = toggleRow(localised("Enable AirPrint"), QStringLiteral("airPrintRow"), false);
    sharing->addRow(airPrint_);
    column->addWidget(sharing);

    problem_ = problemLabel(QStringLiteral("documentProblemLabel"));
    column->addWidget(problem_);
    column->addStretch(1);

    // The connections come after all widgets are made because sync() uses every one of them.
    connect(language_, &StretchPopup::selectionChosen, controller_, &GeneralSettingsController::chooseLanguage);
    connect(bonjour_, &CardToggleRow::toggled, controller_, &GeneralSettingsController::setBonjourSharingEnabled);
    connect(airPrint_, &CardToggleRow::toggled, controller_, &GeneralSettingsController::setAirPrintEnabled);
    // The three signals take no arguments, so their pointers have one type and can share a list.
    // One slot for all is enough because sync() copies everything, whichever part has changed.
    for (auto signal : {&GeneralSettingsController::sharingChanged, &GeneralSettingsController::appearanceChanged,
                        &GeneralSettingsController::documentProblemChanged})
        connect(controller_, signal, this, &GeneralSettingsView::sync);
    sync();
}

// load() emits sharingChanged, which runs sync(), so the switches are already up to date when the
// base class handles the event. This also picks up flags that were changed elsewhere while the tab
// was hidden.
void GeneralSettingsView::showEvent(QShowEvent* event) {
    controller_->load();
    QWidget::showEvent(event);
}

// Setting the switches here cannot start a loop: the controller's setters return early for a value
// they already hold, and these are the controller's own values. After Bonjour is switched off, for
// example, this pass shows AirPrint off and disables its row, since airPrintSwitchable() is then
// false.
void GeneralSettingsView::sync() {
    for (std::size_t i = 0; i < std::size(tiles); ++i) tiles_[i]->setSelected(controller_->appearance() == tiles[i].appearance);
    language_->present(controller_->languageSelection(), GeneralSettingsController::languageOptions());
    bonjour_->setOn(controller_->bonjourSharingEnabled());
    airPrint_->setOn(controller_->airPrintEnabled());
    airPrint_->setEnabled(controller_->airPrintSwitchable());
    showProblem(problem_, controller_->documentProblem());
}

} // namespace brevanto::utility
