/*
 * Creates the rows of both command sets once, then shows, hides and fills them from the printer's
 * settings in refresh(). A change by the user goes the other way: the widget's signal calls
 * edit(), which decodes the stored quality, alters one member and stores the result. The widget
 * keeps no copy of the quality; its own state is the open dialog and the last spot colour problem.
 * Menus, steppers and switches store without calling refresh() themselves, so rows that depend on
 * them follow at the next refresh(), while the spot colour actions call it directly. Without a
 * printer, edits and refreshes do nothing.
 */
#include "BrevantoPrintUtility/printerpage/colour/ColourQualityRows.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourQualityChoices.h"
#include "BrevantoPrintUtility/printerpage/colour/OptionPopup.h"

namespace brevanto::utility {

namespace {

namespace Q = ColourQualityChoices;

OptionPopup* popup(const QString& objectName) {
    auto* p = new OptionPopup;
    p->setObjectName(objectName);
    return p;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// Rows are added in the order they appear in the form. Each is connected to its member as it is
// made, and none is filled until the refresh() at the end.
ColourQualityRows::ColourQualityRows(PrinterPageController& page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("colourQualityRows"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Ties a menu to one text member of the quality. The slot runs long after the constructor has
    // returned, so it holds the member pointer by value; the inner lambda may hold references
    // because edit() calls it before returning.
    const auto stringMember = [this](OptionPopup* popup, std::string printing::ColourQuality::*member) {
        connect(popup, &OptionPopup::chosen, this,
                [this, member](const QString& value) { edit([&](auto& q) { q.*member = value.toStdString(); }); });
    };

    // ESC/Label
    mediaType_ = new QWidget;
    mediaType_->setObjectName(QStringLiteral("mediaTypeRow"));
    {
        // Menu and caption share one container, so a single setVisible() in refresh() hides both.
        auto* column = new QVBoxLayout(mediaType_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        mediaTypePopup_ = popup(QStringLiteral("mediaTypePicker"));
        column->addWidget(labelledRow(localised("Media Type"), mediaTypePopup_, QStringLiteral("mediaTypePickerRow")));
        auto* caption = noteLabel(localised("Match the labels loaded: it decides how much ink is used. Glossy types "
                                            "need gloss black ink; plain and textured need matte black."));
        caption->setObjectName(QStringLiteral("mediaTypeCaption"));
        column->addWidget(caption);
    }
    // Adding the container to this widget's layout makes this widget its parent, which then owns
    // and deletes it. The same holds for the rows added below.
    layout->addWidget(mediaType_);
    stringMember(mediaTypePopup_, &printing::ColourQuality::mediaType);

    printQualityPopup_ = popup(QStringLiteral("printQualityPicker"));
    printQuality_ = labelledRow(localised("Print Quality"), printQualityPopup_, QStringLiteral("printQualityRow"));
    layout->addWidget(printQuality_);
    stringMember(printQualityPopup_, &printing::ColourQuality::printQuality);
    // A row of its own, yet shown by the same flag as the print quality row, so the two come and
    // go together.
    directionPopup_ = popup(QStringLiteral("printDirectionPicker"));
    direction_ = labelledRow(localised("Print Direction"), directionPopup_, QStringLiteral("printDirectionRow"));
    layout->addWidget(direction_);
    stringMember(directionPopup_, &printing::ColourQuality::direction);

    // The note and the correction menu take the same place in the form. For ESC/Label exactly one
    // of them is shown, for ESC/P Colour neither.
    correctionOff_ = noteLabel(localised("Colour correction is off while a colour profile is used."));
    correctionOff_->setObjectName(QStringLiteral("correctionOffNote"));
    layout->addWidget(correctionOff_);
    correctionPopup_ = popup(QStringLiteral("colourCorrectionPicker"));
    correction_ = labelledRow(localised("Colour Correction"), correctionPopup_, QStringLiteral("colourCorrectionRow"));
    layout->addWidget(correction_);
    stringMember(correctionPopup_, &printing::ColourQuality::correction);

    // One container for the three steppers, so that they are shown and hidden as a group.
    adjustments_ = new QWidget;
    adjustments_->setObjectName(QStringLiteral("colourAdjustmentsRow"));
    {
        auto* column = new QVBoxLayout(adjustments_);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(stepperRow(localised("Brightness"), QStringLiteral("brightness"),
                                     &printing::ColourQuality::brightness));
        column->addWidget(stepperRow(localised("Saturation"), QStringLiteral("saturation"),
                                     &printing::ColourQuality::saturation));
        column->addWidget(
            stepperRow(localised("Contrast"), QStringLiteral("contrast"), &printing::ColourQuality::contrast));
    }
    layout->addWidget(adjustments_);

    speedPopup_ = popup(QStringLiteral("printSpeedPicker"));
    speed_ = labelledRow(localised("Print Speed"), speedPopup_, QStringLiteral("printSpeedRow"));
    layout->addWidget(speed_);
    stringMember(speedPopup_, &printing::ColourQuality::speed);

    // Holds the whole spot colour block. The problem and the warning inside it have their own
    // visibility, but they disappear with the block when the printer is not an ESC/Label one.
    spot_ = new QWidget;
    spot_->setObjectName(QStringLiteral("spotColourListRow"));
    {
        auto* column = new QVBoxLayout(spot_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        // The title beside the list's name and buttons, or above them on a
        // narrow card; spaced as a labelled row, not as the column it stands in.
        auto* titled = new SideBySide;
        titled->setObjectName(QStringLiteral("spotColourListLine"));
        titled->row()->setSpacing(spot_->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
        auto* line = new QHBoxLayout;
        auto* title = new QLabel(localised("Spot Colour List"));
        title->setObjectName(QStringLiteral("spotColourListLabel"));
        title->setTextFormat(Qt::PlainText);
        title->setAccessibleName(title->text());
        // The list's name in the card's column of fields.
        CardGroup::markFieldLabel(title);
        titled->row()->addWidget(title);
        titled->row()->addLayout(line, 1);
        // Eliding in the middle keeps the start of a long file name and its extension readable.
        spotName_ = new ElidedLabel(QString(), Qt::ElideMiddle);
        spotName_->setObjectName(QStringLiteral("spotColourListName"));
        setForeground(spotName_, ViewColour::secondary);
        // The stretch gives the spare width to the name, so the buttons stay at the end of the
        // line.
        line->addWidget(spotName_, 1);
        auto* choose = new QPushButton(localised("Choose…"));
        choose->setObjectName(QStringLiteral("chooseSpotColourListButton"));
        choose->setAccessibleName(choose->text());
        title->setBuddy(choose);
        line->addWidget(choose);
        spotRemove_ = new QPushButton(localised("Remove"));
        spotRemove_->setObjectName(QStringLiteral("removeSpotColourListButton"));
        spotRemove_->setAccessibleName(spotRemove_->text());
        line->addWidget(spotRemove_);
        column->addWidget(titled);
        auto* caption = noteLabel(localised("A .ucl file from Epson’s spot colour tool, for exact brand colours. Make "
                                            "it with the same quality settings as these."));
        caption->setObjectName(QStringLiteral("spotColourListCaption"));
        column->addWidget(caption);
        // Starts without text; refresh() sets both its text and its visibility from spotProblem_.
        spotProblemLabel_ = noteLabel(QString(), TextStyle::caption, ViewColour::orange);
        spotProblemLabel_->setObjectName(QStringLiteral("spotColourListProblem"));
        column->addWidget(spotProblemLabel_);
        spotWithProfile_ = noteLabel(localised("Epson advises against using a spot colour list with a colour profile: "
                                               "the profile can change the listed colours before the printer sees "
                                               "them."),
                                     TextStyle::caption, ViewColour::orange);
        spotWithProfile_->setObjectName(QStringLiteral("spotWithProfileWarning"));
        column->addWidget(spotWithProfile_);
        connect(choose, &QPushButton::clicked, this, &ColourQualityRows::chooseSpotColourList);
        connect(spotRemove_, &QPushButton::clicked, this, &ColourQualityRows::removeSpotColourList);
    }
    layout->addWidget(spot_);

    preferQuality_ = toggle(localised("Favour quality over speed"),
                            localised("The printer pauses to maintain its head instead of printing continuously."),
                            QStringLiteral("preferQualityRow"), &printing::ColourQuality::preferQuality);
    layout->addWidget(preferQuality_);
    edgeCorrection_ = toggle(localised("Thicken edges"),
                             localised("Hides fine gaps between black text and a coloured background."),
                             QStringLiteral("edgeCorrectionRow"), &printing::ColourQuality::edgeCorrection);
    layout->addWidget(edgeCorrection_);

    // ESC/P Colour
    rasterQualityPopup_ = popup(QStringLiteral("rasterQualityPicker"));
    rasterQuality_ = labelledRow(localised("Print Quality"), rasterQualityPopup_, QStringLiteral("rasterQualityRow"));
    layout->addWidget(rasterQuality_);
    // This menu cannot use stringMember(), because one choice changes both the resolution and a
    // member of the quality. The value is the RasterQuality number as text, in the form refresh()
    // hands to the popup: "2" is banding and becomes {720, 360} with less banding on.
    connect(rasterQualityPopup_, &OptionPopup::chosen, this, [this](const QString& value) {
        PrinterSettings* p = page_.printer();
        if (!p) return;
        // Both values are read and worked out before either is stored, so they start from the same
        // state of the printer.
        QList<qint64> resolution = p->resolution();
        printing::ColourQuality q = Q::quality(p->colourQuality());
        Q::applyRasterQuality(static_cast<Q::RasterQuality>(value.toInt()), resolution, q);
        // Two separate writes. On a change from speed to banding, a reader between them finds
        // {720, 360} with the old flag, which counts as plain quality until the second write.
        p->setResolution(resolution);
        p->setColourQuality(Q::json(q));
    });
    borderless_ = toggle(localised("Borderless printing"),
                         localised("Prints 1.5 mm past each edge of the label. For die-cut labels with the surrounding "
                                   "waste and black marks; ink may reach the backing."),
                         QStringLiteral("borderlessRow"), &printing::ColourQuality::borderless);
    layout->addWidget(borderless_);
    blackMarkAdvice_ = noteLabel(localised("Epson recommends black mark sensing for borderless printing."),
                                 TextStyle::caption, ViewColour::orange);
    blackMarkAdvice_->setObjectName(QStringLiteral("blackMarkAdvice"));
    layout->addWidget(blackMarkAdvice_);

    sharpEdges_ = toggle(localised("Sharp edges for barcodes"),
                         localised("Renders without smoothing, so bars and small text have hard edges."),
                         QStringLiteral("sharpEdgesRow"), &printing::ColourQuality::sharpEdges);
    layout->addWidget(sharpEdges_);

    // Must stay last: refresh() uses the row pointers without checking them and walks steppers_
    // and toggles_, which the calls above have filled.
    refresh();
}

// Makes a number row tied to one adjustment and records the pair in steppers_, from which
// refresh() later fills it. An objectName of "brightness" names the box "brightnessStepper" and
// the row "brightnessRow".
QWidget* ColourQualityRows::stepperRow(const QString& title, const QString& objectName,
                                       std::int64_t printing::ColourQuality::*member) {
    auto* box = new QSpinBox;
    box->setObjectName(objectName + QStringLiteral("Stepper"));
    // Setting the range can move the box's value, so it is done before the connect below, while no
    // slot would store the result.
    box->setRange(int(printing::ColourQuality::adjustmentMin), int(printing::ColourQuality::adjustmentMax));
    box->setSingleStep(1);
    box->setFont(withMonospacedDigits(box->font()));
    box->setAlignment(Qt::AlignRight);
    // The signal comes for each step, and also while a number is being typed, so intermediate
    // values are stored as well.
    connect(box, &QSpinBox::valueChanged, this, [this, member](int value) {
        edit([&](auto& q) { q.*member = value; });
    });
    steppers_.emplace_back(box, member);
    return labelledRow(title, box, objectName + QStringLiteral("Row"));
}

// The switch counterpart of stepperRow(): it ties the row to one bool member and records the pair
// in toggles_. A switch made without it would not be brought in line by the loop at the end of
// refresh().
CardToggleRow* ColourQualityRows::toggle(const QString& title, const QString& caption, const QString& objectName,
                                         bool printing::ColourQuality::*member) {
    auto* row = new CardToggleRow(title, caption, false);
    row->setObjectName(objectName);
    row->toggle()->setObjectName(objectName + QStringLiteral("Switch"));
    connect(row, &CardToggleRow::toggled, this, [this, member](bool on) { edit([&](auto& q) { q.*member = on; }); });
    toggles_.emplace_back(row, member);
    return row;
}

// Starts from what the printer holds at this moment rather than from a remembered copy, so two
// edits in a row do not undo each other. With no printer the change is not called at all.
void ColourQualityRows::edit(const std::function<void(printing::ColourQuality&)>& change) {
    PrinterSettings* p = page_.printer();
    if (!p) return;
    printing::ColourQuality q = Q::quality(p->colourQuality());
    change(q);
    p->setColourQuality(Q::json(q));
}

// Fills hidden rows as well as visible ones, so a row that appears later already has its menu and
// value. Visibility comes from Q::rows() alone, except for the Remove button and the problem
// label, which are decided here.
void ColourQualityRows::refresh() {
    const PrinterSettings* p = page_.printer();
    if (!p) return;
    // Any other language, an empty one included, gets the ESC/P Colour rows.
    const bool escLabel = p->language() == u"ESC/Label";
    const bool profileChosen = !p->colourProfile().isEmpty();
    const printing::ColourQuality q = Q::quality(p->colourQuality());
    const Q::Rows rows = Q::rows(escLabel, profileChosen, p->model(), q, p->edgeSensing());

    mediaType_->setVisible(rows.mediaType);
    mediaTypePopup_->present(Q::mediaTypeOptions(), text(q.mediaType));
    printQuality_->setVisible(rows.printQuality);
    // The menu is rebuilt from the media type each time. A stored quality missing from it shows as
    // "Printer’s setting", while the stored quality keeps its value.
    printQualityPopup_->present(Q::printQualityOptions(text(q.mediaType)), Q::printQualityChoice(q));
    direction_->setVisible(rows.printQuality);
    directionPopup_->present(Q::directionOptions(), text(q.direction));
    correctionOff_->setVisible(rows.correctionOffNote);
    correction_->setVisible(rows.correction);
    correctionPopup_->present(Q::correctionOptions(), text(q.correction));
    adjustments_->setVisible(rows.adjustments);
    for (auto& [box, member] : steppers_) {
        // Without the blocker, setValue() would emit valueChanged and run edit() in the middle of
        // the refresh. The box also holds values to its range, so a stored number outside it would
        // be overwritten by the nearest limit merely by being shown.
        const QSignalBlocker quiet(box);
        box->setValue(int(q.*member));
    }
    speed_->setVisible(rows.speed);
    speedPopup_->present(Q::speedOptions(), text(q.speed));

    spot_->setVisible(rows.spotColourList);
    // The stored value is the full path of the copy; only its last part is shown, so a path ending
    // in SpotColours/brand.ucl reads "brand.ucl".
    const QString spotName = q.spotColourList.empty()
                                 ? localised("None")
                                 : QString::fromStdString(std::filesystem::path(q.spotColourList).filename().string());
    spotName_->setText(spotName);
    spotRemove_->setVisible(!q.spotColourList.empty());
    // The problem stays up through later refreshes until a file has been copied successfully.
    spotProblemLabel_->setText(spotProblem_.value_or(QString()));
    spotProblemLabel_->setAccessibleName(spotProblem_.value_or(QString()));
    spotProblemLabel_->setVisible(spotProblem_.has_value());
    spotWithProfile_->setVisible(rows.spotWithProfileWarning);
    preferQuality_->setVisible(rows.preferQuality);
    edgeCorrection_->setVisible(rows.edgeCorrection);

    rasterQuality_->setVisible(rows.rasterQuality);
    // The popup works with text values, so the enum travels as its number: speed "0", quality "1",
    // banding "2". The slot in the constructor turns it back with toInt(), so both ends must keep
    // this form.
    std::vector<MenuOption> raster;
    for (const auto& o : Q::rasterQualityOptions()) raster.push_back({o.title, QString::number(int(o.value))});
    // A resolution of {720, 360} without less banding selects "1".
    rasterQualityPopup_->present(raster, QString::number(int(Q::rasterQualityChoice(p->resolution(), q))));
    borderless_->setVisible(rows.borderless);
    blackMarkAdvice_->setVisible(rows.blackMarkAdvice);
    sharpEdges_->setVisible(rows.sharpEdges);
    // Switches that already match are left alone. One that differs gets the stored value, so an
    // edit() set off by it would write back what is already there.
    for (auto& [row, member] : toggles_)
        if (row->isOn() != q.*member) row->setOn(q.*member);
}

// dialog_ is a QPointer and becomes null when the dialog is destroyed. Until then a second click
// does nothing, so there is one dialog at most.
void ColourQualityRows::chooseSpotColourList() {
    if (dialog_) return;
    // Both spellings of the extension are listed because file name filters can be case-sensitive.
    dialog_ = chooseFile(this, localised("Spot Colour List"), QStringLiteral("spotColourListDialog"),
                         localised("Spot colour lists") + QStringLiteral(" (*.ucl *.UCL)"),
                         [this](const QString& file) { useSpotColourList(file); });
}

// The printer is checked before the copy, so no file is placed in the folder without a printer to
// refer to it.
void ColourQualityRows::useSpotColourList(const QString& file) {
    if (!page_.printer()) return;
    const auto copied = Q::copySpotColourList(file.toStdString(), page_.services().colour.directory());
    if (!copied) {
        // The printer's quality is not touched on failure: a list chosen earlier stays in use,
        // with the message shown below it.
        spotProblem_ = copied.error();
        refresh();
        return;
    }
    // Cleared before the path is stored, so a refresh() set off by that change would no longer
    // show the old message.
    spotProblem_.reset();
    // Stores the path of the copy, not of the chosen file, so the original can be moved or deleted
    // afterwards.
    edit([&](auto& q) { q.spotColourList = copied->string(); });
    // Needed even when the stored path is the same as before, as after choosing a newer file of
    // the same name: the old message still has to go.
    refresh();
}

// Clears only the path in the printer's quality; the copied file stays in its folder. The
// refresh() then shows "None" and hides both the Remove button and the profile warning.
void ColourQualityRows::removeSpotColourList() {
    edit([](auto& q) { q.spotColourList.clear(); });
    refresh();
}

// Null before the first dialog and again once a dialog has been destroyed.
QFileDialog* ColourQualityRows::openDialog() const { return dialog_; }

} // namespace brevanto::utility
