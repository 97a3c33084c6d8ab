/*
 * Fills the card that says how pages become dots, and keeps it in step with the page's printer.
 * The plain controls are made once in the constructor, and their edits go directly to the
 * printer's setters. The two colour groups are different: the constructor makes only empty holders
 * for them, and update() creates or drops the group inside according to the rows the page
 * currently shows. Each update() therefore first settles which groups exist, then refreshes those,
 * then copies the printer's values into the plain controls.
 */
#include "BrevantoPrintUtility/printerpage/ImageSectionView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/OptionsSectionView.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileRows.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourQualityRows.h"
#include "BrevantoPrintUtility/printerpage/colour/OptionPopup.h"

namespace brevanto::utility {

namespace {

using Dithering = PrinterSettings::Dithering;

// The menu's titles beside their cases; the three names are never translated.
std::vector<MenuOption> ditheringOptions() {
    // Each option's value is the enum case's integer written as text. update() selects the current
    // entry with the same conversion, and the handler of `chosen` turns the text back with
    // toInt(), so all three places have to keep the same form.
    return {{localised("Threshold (no dithering)"), QString::number(int(Dithering::Threshold))},
            {QStringLiteral("Floyd–Steinberg"), QString::number(int(Dithering::FloydSteinberg))},
            {QStringLiteral("Atkinson"), QString::number(int(Dithering::Atkinson))},
            {QStringLiteral("Jarvis-Judice-Ninke"), QString::number(int(Dithering::JarvisJudiceNinke))},
            {localised("Ordered (Bayer)"), QString::number(int(Dithering::Bayer))}};
}

// The layout is needed even while the holder is empty, because update() adds the colour group
// through layout(). Zero margins keep the group flush with the other rows.
QWidget* holder(const QString& objectName) {
    auto* w = new QWidget;
    w->setObjectName(objectName);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return w;
}

bool shows(const std::vector<std::string_view>& rows, std::string_view row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

} // namespace

ImageSectionView::ImageSectionView(PrinterPageController& page, QWidget* parent)
    : FormSection(SectionID::image, page, parent) {
    subtitle_ = noteLabel(QString(), TextStyle::callout);
    subtitle_->setObjectName(QStringLiteral("imageSubtitle"));
    // Index 1 puts the subtitle behind the first item of the card's layout and ahead of the rows
    // added below.
    if (auto* column = qobject_cast<QVBoxLayout*>(group()->layout())) column->insertWidget(1, subtitle_);

    // The holders, not the colour groups, are registered as rows. They live as long as the
    // section, so the row map never points to a group that update() has let go.
    profileHolder_ = holder(QStringLiteral("colourProfileRow"));
    addRow(RowID::colourProfile, profileHolder_);
    qualityHolder_ = holder(QStringLiteral("colourQualityRow"));
    addRow(RowID::colourQuality, qualityHolder_);

    dithering_ = new OptionPopup;
    dithering_->setObjectName(QStringLiteral("ditheringPicker"));
    addRow(RowID::dithering, labelledRow(localised("Dithering"), dithering_, QStringLiteral("ditheringRow")));
    connect(dithering_, &OptionPopup::chosen, this, [this](const QString& value) {
        if (auto* p = this->page().printer()) p->setDitherType(static_cast<Dithering>(value.toInt()));
    });

    autoThreshold_ = new CardToggleRow(
        localised("Automatic barcode threshold"),
        localised("Otsu picks the best split for the barcode. Turn off to set it manually."), true);
    autoThreshold_->toggle()->setObjectName(QStringLiteral("barcodeAutoThresholdSwitch"));
    addRow(RowID::barcodeAutoThreshold, autoThreshold_);
    connect(autoThreshold_, &CardToggleRow::toggled, this, [this](bool on) {
        if (auto* p = this->page().printer()) p->setBarcodeAutoThreshold(on);
    });

    // The threshold runs over 1…254, one dot of grey a whole step.
    threshold_ = new SettingSlider(localised("Barcode threshold"), QStringLiteral("barcodeThreshold"), [this](qint64 v) {
        if (auto* p = this->page().printer()) p->setBarcodeThreshold(v);
    });
    // Digits of equal width keep the number from shifting sideways while the slider moves, as from
    // 111 to 188.
    threshold_->valueLabel()->setFont(withMonospacedDigits(threshold_->valueLabel()->font()));
    addRow(RowID::barcodeThreshold, threshold_);

    mirror_ = new CardToggleRow(localised("Mirror (flip horizontally)"), std::nullopt, false);
    mirror_->toggle()->setObjectName(QStringLiteral("mirrorSwitch"));
    addRow(RowID::mirror, mirror_);
    connect(mirror_, &CardToggleRow::toggled, this, [this](bool on) {
        if (auto* p = this->page().printer()) p->setMirror(on);
    });
    invert_ = new CardToggleRow(localised("Invert (black ↔ white)"), std::nullopt, false);
    invert_->toggle()->setObjectName(QStringLiteral("invertSwitch"));
    addRow(RowID::invert, invert_);
    connect(invert_, &CardToggleRow::toggled, this, [this](bool on) {
        if (auto* p = this->page().printer()) p->setInvert(on);
    });
}

// Without a printer everything stays as it was, including any colour group already made.
void ImageSectionView::update() {
    PrinterSettings* p = page().printer();
    if (!p) return;
    const bool colour = isColourLanguage(*p);
    const QString subtitle = colour ? localised("How colours are matched for this printer")
                                    : localised("How pages are converted to black & white for this printer");
    subtitle_->setText(subtitle);
    subtitle_->setAccessibleName(subtitle);

    // The colour row groups exist only while they are shown.
    const auto rows = page().rowsShown(id());
    // Acts only when the wanted state and the existing one differ. When the row is shown and the
    // pointer is null, true != false leads to the branch that creates the group; on the next
    // update true != true skips the block, so the group keeps its state between refreshes.
    if (shows(rows, RowID::colourProfile) != (profileRows_ != nullptr)) {
        if (profileRows_) {
            // deleteLater() waits for the event loop, so the group is hidden at once to keep it
            // from lingering on screen. The delay also lets this run from a signal of a control
            // inside the group. Clearing the pointer makes the next showing build a new one.
            profileRows_->hide();
            profileRows_->deleteLater();
            profileRows_ = nullptr;
        } else {
            profileRows_ = new ColourProfileRows(page(), profileHolder_);
            profileHolder_->layout()->addWidget(profileRows_);
        }
    }
    // Decided separately from the profile group, so either can be present without the other.
    if (shows(rows, RowID::colourQuality) != (qualityRows_ != nullptr)) {
        if (qualityRows_) {
            qualityRows_->hide();
            qualityRows_->deleteLater();
            qualityRows_ = nullptr;
        } else {
            qualityRows_ = new ColourQualityRows(page(), qualityHolder_);
            qualityHolder_->layout()->addWidget(qualityRows_);
        }
    }
    // Comes after both blocks so that a group made in this same pass gets its values right away.
    if (profileRows_) profileRows_->refresh();
    if (qualityRows_) qualityRows_->refresh();

    // From here on the controls exist whether or not their rows are visible, and hidden ones are
    // filled too, so they are current when they appear.
    dithering_->present(ditheringOptions(), QString::number(int(p->ditherType())));
    autoThreshold_->setOn(p->barcodeAutoThreshold());
    threshold_->present(1, 254, p->barcodeThreshold(), [](qint64 v) { return QString::number(v); },
                        QString::number(p->barcodeThreshold()));
    mirror_->setOn(p->mirror());
    invert_->setOn(p->invert());
}

} // namespace brevanto::utility
