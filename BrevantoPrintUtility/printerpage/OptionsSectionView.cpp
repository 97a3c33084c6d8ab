/*
 * Builds the option rows once, then carries values both ways between them and the current printer.
 * An edit runs a lambda that stores the new value, and update() shows the stored values in the
 * rows again. SettingSlider translates between slider positions in hundredths and the whole
 * numbers that are stored. It blocks its slider's signals while showing a value, so that a refresh
 * is not taken for an edit and written back.
 */
#include "BrevantoPrintUtility/printerpage/OptionsSectionView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/SliderValueAccess.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/LabelSizeRules.h"
#include "BrevantoPrintUtility/printerpage/ModelCapabilities.h"
#include "BrevantoPrintUtility/printerpage/PrintOffsetRow.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/PrinterSyncRow.h"
#include "BrevantoPrintUtility/printerpage/SettingsPickers.h"

namespace brevanto::utility {

namespace {

CardToggleRow* toggle(const QString& title, const QString& objectName) {
    auto* row = new CardToggleRow(title, std::nullopt, false);
    row->setObjectName(objectName);
    row->setAccessibleName(title);
    row->toggle()->setObjectName(objectName + QStringLiteral("Switch"));
    return row;
}

// A slider position, in hundredths, as the whole number it stores.
qint64 sliderStoredValueOf(int steps) { return sliderStoredValue(double(steps) / SettingSlider::stepsPerUnit); }

} // namespace

// ---- the slider ---------------------------------------------------------------

SettingSlider::SettingSlider(const QString& title, const QString& name, std::function<void(qint64)> stored,
                             QWidget* parent)
    : SideBySide(parent), title_(new QLabel(title)), slider_(new QSlider(Qt::Horizontal)), minimum_(noteLabel(QString(), TextStyle::caption)),
      maximum_(noteLabel(QString(), TextStyle::caption)), value_(new QLabel),
      stored_(std::move(stored)) {
    setObjectName(name + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout;
    title_->setObjectName(name + QStringLiteral("Label"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAccessibleName(title);
    // Before anything asks for its accessible: read in whole units.
    SliderValueAccess::setStepsPerUnit(slider_, stepsPerUnit);
    title_->setBuddy(slider_);
    CardGroup::markFieldLabel(title_);
    slider_->setObjectName(name + QStringLiteral("Slider"));
    slider_->setAccessibleName(title);
    // Arrow and page keys both move by one whole unit. A step of one hundredth would usually leave
    // the stored number as it was.
    slider_->setSingleStep(stepsPerUnit);
    slider_->setPageStep(stepsPerUnit);
    minimum_->setObjectName(name + QStringLiteral("Minimum"));
    maximum_->setObjectName(name + QStringLiteral("Maximum"));
    value_->setObjectName(name + QStringLiteral("Value"));
    // The value in the text colour, dimmed with the row while it rests.
    value_->setTextFormat(Qt::PlainText);
    for (QLabel* l : {minimum_, maximum_, value_}) l->setWordWrap(false);
    // The ends in columns of their own, so sliders of one section line up.
    const int end = QFontMetrics(minimum_->font()).horizontalAdvance(QStringLiteral("+00"));
    minimum_->setMinimumWidth(end);
    minimum_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    maximum_->setMinimumWidth(end);
    // Room for a typical longest text is kept from the start, so the slider does not change length
    // as the value goes from one digit to two.
    value_->setMinimumWidth(QFontMetrics(value_->font()).horizontalAdvance(QStringLiteral("00 in/sec")));
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row()->addWidget(title_);
    row()->addLayout(layout, 1);
    layout->addWidget(minimum_);
    layout->addWidget(slider_, 1);
    layout->addWidget(maximum_);
    layout->addSpacing(6);
    layout->addWidget(value_);
    // Runs for each change of position, so a drag from 1470 to 1480 stores 14 again, and 1500
    // stores 15.
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { stored_(sliderStoredValueOf(v)); });
}

double SettingSlider::position() const { return double(slider_->value()) / stepsPerUnit; }

// Rounded because the product can fall just short of a whole number: 0.29 * 100 gives slightly
// less than 29, which a plain cast would turn into 28. Signals are not blocked here, so a changed
// position is stored through the valueChanged connection.
void SettingSlider::moveTo(double position) { slider_->setValue(int(std::lround(position * stepsPerUnit))); }

void SettingSlider::present(qint64 minimum, qint64 maximum, qint64 value, const std::function<QString(qint64)>& endText,
                            const QString& valueText) {
    // Shown as stored, never moved into the range on a mere look: the value
    // changes only when the user moves the slider.
    minimum = std::min(minimum, value);
    // The ends are widened before the range is set and before their texts are made, so the range
    // and both end labels agree.
    maximum = std::max(maximum, value);
    {
        // setRange may pull the old position into the new range and emit valueChanged, which would
        // store a number the user never chose.
        const QSignalBlocker quiet(slider_);
        // The range goes first because setValue clamps to the range in force. Afterwards a slider
        // at 1470 stays there if 14 is stored, but goes to 1200 if 12 is stored.
        slider_->setRange(int(minimum * stepsPerUnit), int(maximum * stepsPerUnit));
        // A drag in progress keeps its place between whole numbers; otherwise
        // the slider stands on the stored value.
        if (!slider_->isSliderDown() && sliderStoredValueOf(slider_->value()) != value)
            slider_->setValue(int(value * stepsPerUnit));
    }
    minimum_->setText(endText(minimum));
    maximum_->setText(endText(maximum));
    value_->setText(valueText);
    for (QLabel* l : {minimum_, maximum_, value_}) l->setAccessibleName(l->text());
}

// ---- the section ----------------------------------------------------------------

OptionsSectionView::OptionsSectionView(PrinterPageController& page, QWidget* parent)
    : FormSection(SectionID::options, page, parent) {
    usePrinterSettings_ = toggle(localised("Use Printer Settings"), QStringLiteral("usePrinterSettingsToggle"));
    connect(usePrinterSettings_, &CardToggleRow::toggled, this, [this](bool on) {
        // The printer is looked up at the moment of the edit, so the row writes to whichever one
        // is current, or to none. The explicit this-> is needed because the constructor's
        // parameter hides the method page().
        if (auto* p = this->page().printer()) p->setUsePrinterSettings(on);
    });
    addRow(RowID::usePrinterSettings, usePrinterSettings_);

    ribbon_ = toggle(localised("Using Ribbon (Thermal Transfer)"), QStringLiteral("ribbonToggle"));
    connect(ribbon_, &CardToggleRow::toggled, this, [this](bool on) {
        if (auto* p = this->page().printer()) p->setRibbon(on);
    });
    addRow(RowID::ribbon, ribbon_);

    darkness_ = new SettingSlider(localised("Darkness"), QStringLiteral("darkness"), [this](qint64 v) {
        if (auto* p = this->page().printer()) p->setDensity(v);
    });
    addRow(RowID::darkness, darkness_);
    speed_ = new SettingSlider(localised("Speed"), QStringLiteral("speed"), [this](qint64 v) {
        if (auto* p = this->page().printer()) p->setSpeed(v);
    });
    addRow(RowID::speed, speed_);

    orientation_ = new PickerRow(localised("Orientation"), QStringLiteral("orientation"), [this](const QString& v) {
        auto* p = this->page().printer();
        // Text that names no orientation leaves the stored one as it is.
        if (auto o = fromRawValue<PrinterSettings::PrintOrientation>(QStringView(v)); p && o) p->setOrientation(*o);
    });
    addRow(RowID::orientation, orientation_);

    // Across converts with the horizontal resolution, along with the last
    // value of the printer's resolution.
    auto* offsets = new QWidget;
    offsets->setObjectName(QStringLiteral("printOffsetRow"));
    auto* offsetColumn = new QVBoxLayout(offsets);
    offsetColumn->setContentsMargins(0, 0, 0, 0);
    offsetColumn->setSpacing(12);
    offsetAcross_ = new PrintOffsetRow(localised("Print offset across"), QStringLiteral("printOffsetAcross"));
    connect(offsetAcross_, &PrintOffsetRow::valueEdited, this, [this](qint64 v) {
        if (auto* p = this->page().printer()) p->setOffsetX(v);
    });
    offsetAlong_ = new PrintOffsetRow(localised("Print offset along"), QStringLiteral("printOffsetAlong"));
    connect(offsetAlong_, &PrintOffsetRow::valueEdited, this, [this](qint64 v) {
        if (auto* p = this->page().printer()) p->setOffsetY(v);
    });
    offsetColumn->addWidget(offsetAcross_);
    offsetColumn->addWidget(offsetAlong_);
    // Both offset rows sit in one container under one row id, so the form handles them as a single
    // row.
    addRow(RowID::printOffset, offsets);

    // update() fetches this row by its id and casts it without a check, so the widget registered
    // here must remain a PrinterSyncRow.
    addRow(RowID::printerSync, new PrinterSyncRow(page));

    alignLabelColumn({darkness_->titleLabel(), speed_->titleLabel(), orientation_->label()});
}

void OptionsSectionView::update() {
    PrinterSettings* p = page().printer();
    // Without a printer the rows keep what they last showed.
    if (!p) return;
    const bool own = p->usePrinterSettings();
    // Set only on a difference, so that an unchanged switch is not touched by a refresh.
    if (usePrinterSettings_->isOn() != own) usePrinterSettings_->setOn(own);
    static_cast<PrinterSyncRow*>(row(RowID::printerSync))->refresh();
    if (ribbon_->isOn() != p->ribbon()) ribbon_->setOn(p->ribbon());
    // Only the enabled state follows the printer's own settings. The stored ribbon, darkness and
    // speed are kept and still shown, ready for when the switch is turned off.
    ribbon_->setEnabled(!own);

    const printing::LanguageDefaults& d = languageDefaults(*p);
    // The ends and the value go through the same conversion, so they read on one scale. Capturing
    // the raw pointer is fine because present() calls the function before it returns and does not
    // keep it.
    darkness_->present(d.densityMin, d.densityMax, p->density(), [p](qint64 v) { return darknessDisplayText(*p, v); },
                       darknessDisplayText(*p, p->density()));
    darkness_->setEnabled(!own);
    speed_->present(d.speedMin, d.speedMax, p->speed(), [](qint64 v) { return QString::number(v); },
                    speedDisplayText(p->speed()));
    speed_->setEnabled(!own);
    orientation_->present(orientationChoices(*p));
    // The resolution is passed on each refresh, so a change of resolution reaches both rows even
    // when the stored offsets are the same.
    offsetAcross_->present(p->offsetX(), offsetAcrossResolution(p->resolution()));
    offsetAlong_->present(p->offsetY(), offsetAlongResolution(p->resolution()));
}

} // namespace brevanto::utility
