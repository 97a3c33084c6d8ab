/*
 * Builds the handling rows once, in the constructor, and from then on only moves values between
 * them and the page's printer. An edit goes from the control straight to a setter of the printer,
 * which is asked for at that moment and not stored here; with no printer the edit is dropped. In
 * the other direction update() copies the printer's values into the controls. Which rows are
 * visible is not decided here: each row is registered under its row id, and the base class shows
 * or hides it by that.
 */
#include "BrevantoPrintUtility/printerpage/HandlingSectionView.h"

#include <QHBoxLayout>
#include <QLabel>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/IntegerField.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/SettingsPickers.h"

namespace brevanto::utility {

namespace {

// "Cut every [N] labels", "Feed (dots) [0]": the text, the field in the
// card's column of fields, and any text after it.
QWidget* fieldRow(const QString& title, IntegerField* field, const QString& after, const QString& objectName) {
    auto* row = new SideBySide;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout;
    auto* label = noteLabel(title, TextStyle::body, ViewColour::text);
    label->setBuddy(field);
    label->setWordWrap(false);
    CardGroup::markFieldLabel(label);
    field->setAccessibleName(title);
    row->row()->addWidget(label, 0, Qt::AlignVCenter);
    row->row()->addLayout(layout, 1);
    layout->addWidget(field, 0, Qt::AlignVCenter);
    if (!after.isEmpty()) layout->addWidget(noteLabel(after, TextStyle::body, ViewColour::text), 0, Qt::AlignVCenter);
    // The stretch takes the width left over, so the field and its trailing text stay together
    // instead of spreading out. The feed row passes an empty `after`, so there the stretch follows
    // the field directly.
    layout->addStretch(1);
    return row;
}

} // namespace

HandlingSectionView::HandlingSectionView(PrinterPageController& page, QWidget* parent)
    : FormSection(SectionID::handling, page, parent) {
    // Turns a setter into the callback a picker row takes, so the four pickers share one null
    // check. The inner lambda copies `set`, because the parameter is gone by the time the user
    // chooses something. `this->page()` is spelled out since the constructor's parameter `page`
    // hides the method of that name.
    auto store = [this](void (PrinterSettings::*set)(const QString&)) {
        return [this, set](const QString& value) {
            if (auto* p = this->page().printer()) (p->*set)(value);
        };
    };
    media_ = new PickerRow(localised("Media / sensing"), QStringLiteral("mediaSensing"),
                           store(&PrinterSettings::setEdgeSensing));
    addRow(RowID::mediaSensing, media_);
    mode_ = new PickerRow(localised("Operation mode"), QStringLiteral("operationMode"),
                          store(&PrinterSettings::setOperationMode));
    addRow(RowID::operationMode, mode_);
    cutter_ = new PickerRow(localised("Cut"), QStringLiteral("cutter"), store(&PrinterSettings::setCutterMode));
    addRow(RowID::cutter, cutter_);

    interval_ = new IntegerField(localised("N"), 50);
    interval_->setObjectName(QStringLiteral("cutIntervalField"));
    connect(interval_, &IntegerField::valueEdited, this, [this](qint64 v) {
        if (auto* p = this->page().printer()) p->setCutterInterval(v);
    });
    addRow(RowID::cutInterval, fieldRow(localised("Cut every"), interval_, localised("labels"),
                                        QStringLiteral("cutIntervalRow")));

    feed_ = new IntegerField(localised("0"), 60);
    feed_->setObjectName(QStringLiteral("feedField"));
    connect(feed_, &IntegerField::valueEdited, this, [this](qint64 v) {
        if (auto* p = this->page().printer()) p->setFeedDistance(v);
    });
    addRow(RowID::feed, fieldRow(localised("Feed (dots)"), feed_, QString(), QStringLiteral("feedRow")));

    backfeed_ = new PickerRow(localised("Backfeed"), QStringLiteral("backfeed"),
                              store(&PrinterSettings::setBackfeedMode));
    addRow(RowID::backfeed, backfeed_);

    pause_ = new CardToggleRow(localised("Pause between labels"), std::nullopt, false);
    pause_->setObjectName(QStringLiteral("pauseToggle"));
    pause_->setAccessibleName(localised("Pause between labels"));
    pause_->toggle()->setObjectName(QStringLiteral("pauseToggleSwitch"));
    connect(pause_, &CardToggleRow::toggled, this, [this](bool on) {
        if (auto* p = this->page().printer()) p->setPauseBetweenLabels(on);
    });
    addRow(RowID::pause, pause_);
    // Has to come after the four pickers are made, as it reads their labels. The labels of the two
    // number rows are not in this list; fieldRow() marks them for the card instead.
    alignLabelColumn({media_->label(), mode_->label(), cutter_->label(), backfeed_->label()});
}

void HandlingSectionView::update() {
    PrinterSettings* p = page().printer();
    if (!p) return;
    // Disabled controls still receive the stored values below, so the user sees them dimmed rather
    // than blank while the printer's own settings are in force.
    const bool enabled = !p->usePrinterSettings();
    media_->present(mediaSensingChoices(*p), enabled);
    mode_->present(operationModeChoices(*p), enabled);
    cutter_->present(cutterModeChoices(*p), enabled);
    interval_->setValue(p->cutterInterval());
    interval_->setEnabled(enabled);
    feed_->setValue(p->feedDistance());
    feed_->setEnabled(enabled);
    backfeed_->present(backfeedChoices(*p), enabled);
    // Sets the switch only when it differs, so a refresh that follows the user's own click finds
    // the stored value already shown and leaves the row alone.
    if (pause_->isOn() != p->pauseBetweenLabels()) pause_->setOn(p->pauseBetweenLabels());
    pause_->setEnabled(enabled);
}

} // namespace brevanto::utility
