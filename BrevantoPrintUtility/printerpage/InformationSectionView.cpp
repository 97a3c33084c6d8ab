/*
 * Connects the printer's name, location, sharing switches and icon to the page. Text and switch
 * edits are written to the printer as they happen, while a click on the icon row only sets a flag
 * on the page that asks for the icon editor. update() copies the printer's state back into the
 * rows. It also runs on a palette change, because the icon's picture depends on the card's
 * colours.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/printerpage/InformationSectionView.h"

#include <QEvent>
#include <QLineEdit>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/mainwindow/PrinterRowDelegate.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/SummaryRow.h"

namespace brevanto::utility {

namespace {
// In logical pixels; update() multiplies it by the device pixel ratio, so at a ratio of 2 the icon
// is rendered 44 pixels wide and still shown at 22.
constexpr int iconSide = 22;
} // namespace

InformationSectionView::InformationSectionView(PrinterPageController& page, QWidget* parent)
    : FormSection(SectionID::info, page, parent) {
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("nameField"));
    onFieldEdited(name_, this, [this](const QString& text) {
        if (auto* p = this->page().printer()) p->setName(text);
    });
    addRow(RowID::name, labelledRow(localised("Name"), name_, QStringLiteral("nameRow")));

    location_ = new QLineEdit;
    location_->setObjectName(QStringLiteral("locationField"));
    onFieldEdited(location_, this, [this](const QString& text) {
        if (auto* p = this->page().printer()) p->setLocation(text);
    });
    addRow(RowID::location, labelledRow(localised("Location"), location_, QStringLiteral("locationRow")));

    share_ = new CardToggleRow(localised("Share over Bonjour"), std::nullopt, false);
    share_->setObjectName(QStringLiteral("shareBonjourToggle"));
    share_->setAccessibleName(localised("Share over Bonjour"));
    share_->toggle()->setObjectName(QStringLiteral("shareBonjourSwitch"));
    connect(share_, &CardToggleRow::toggled, this, [this](bool on) {
        if (auto* p = this->page().printer()) p->setShared(on);
    });
    addRow(RowID::shareBonjour, share_);

    airPrint_ = new CardToggleRow(localised("Show in AirPrint"), std::nullopt, false);
    airPrint_->setObjectName(QStringLiteral("airPrintToggle"));
    airPrint_->setAccessibleName(localised("Show in AirPrint"));
    airPrint_->toggle()->setObjectName(QStringLiteral("airPrintSwitch"));
    connect(airPrint_, &CardToggleRow::toggled, this, [this](bool on) {
        if (auto* p = this->page().printer()) p->setAirPrint(on);
    });
    addRow(RowID::airPrint, airPrint_);

    icon_ = new SummaryRow(localised("Icon"));
    icon_->setObjectName(QStringLiteral("iconRow"));
    // Needs no printer check, since it changes only the page's own state.
    connect(icon_, &SummaryRow::clicked, this, [this] { this->page().setShowIconEditor(true); });
    addRow(RowID::icon, icon_);
}

void InformationSectionView::update() {
    PrinterSettings* p = page().printer();
    if (!p) return;
    showFieldText(name_, p->name());
    showFieldText(location_, p->location());
    share_->setOn(p->shared());
    airPrint_->setOn(p->airPrint());
    // Only the enabled state follows sharing. A printer with AirPrint on and sharing off shows the
    // switch on but dimmed, and it becomes usable again with the same value once sharing returns.
    airPrint_->setEnabled(p->shared());
    // On the card as on the sidebar: the default black symbol in the dark
    // appearance takes the card's text colour.
    const QPalette& palette = icon_->palette();
    // The two palette colours are baked into the image here, so a later change of appearance does
    // not reach it until update() runs again.
    icon_->setImage(PrinterRowDelegate::iconOnRow(renderPrinterIcon(*p, iconSide * icon_->devicePixelRatioF()), *p,
                                                  palette.color(QPalette::Window), palette.color(QPalette::WindowText)),
                    iconSide);
}

void InformationSectionView::changeEvent(QEvent* event) {
    FormSection::changeEvent(event);
    // A palette change can arrive while the constructor is still building rows. `icon_` starts as
    // null and is made last, so when it is set, the other pointers update() uses are set as well;
    // a control created after it would lose that protection. The update() called is the section's
    // own, which hides QWidget::update(): it refills the rows rather than requesting a repaint.
    if (event->type() == QEvent::PaletteChange && icon_) update();
}

} // namespace brevanto::utility
