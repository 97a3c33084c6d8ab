/*
 * Holds the state behind the extraction sheet and turns its edits into one finished group. The
 * setters skip an unchanged value, store a new one and emit stateChanged; layout edits join the
 * same signal through the connection made in the constructor. prepare() must run before the user
 * edits, as it fills the fields from the existing group or from defaults. A PDF goes from
 * loadPDF() to applyPageAnalysis(), which relies on the label size that updateLabelSize() gave to
 * page_.
 */
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantController.h"

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionRules.h"

namespace brevanto::utility {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

ExtractionAssistantController::ExtractionAssistantController(Inputs inputs, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)) {
    page_.setMoveLabel(PageLayoutController::moveByMargins(&page_));
    // Widgets may change page_ directly through page(), so this forwarding is what tells the sheet
    // about such edits.
    connect(&page_, &PageLayoutController::layoutChanged, this, &ExtractionAssistantController::stateChanged);
}

QString ExtractionAssistantController::title() const {
    return isEditing() ? localised("Edit Extraction") : localised("Add an Extraction");
}

QString ExtractionAssistantController::saveTitle() const {
    return isEditing() ? localised("Save") : localised("Add Extraction");
}

std::vector<model::LabelSizeConfig> ExtractionAssistantController::offeredSizes() const {
    return extraction::offeredSizes(inputs_.sizes, inputs_.existing);
}

QStringList ExtractionAssistantController::sizeOptions() const {
    QStringList out;
    for (const auto& s : offeredSizes()) out << q(extraction::sizeOptionText(s));
    return out;
}

// The choice is kept as the picker's text and looked up in the offered sizes at each call, so
// sizeTitle_ must be set before anything asks for the size.
model::LabelSizeConfig ExtractionAssistantController::selectedSize() const {
    return extraction::selectedSize(offeredSizes(), sizeTitle_.toStdString());
}

// Sizes are stored in hundredths of a millimetre and page_ takes millimetres: 5080 becomes 50.8.
// The cast comes before the division, as integer division would give 50.
void ExtractionAssistantController::updateLabelSize() {
    const auto size = selectedSize();
    page_.setLabelSize(static_cast<double>(size.width) / 100, static_cast<double>(size.height) / 100);
}

void ExtractionAssistantController::setSizeTitle(const QString& title) {
    if (title == sizeTitle_) return;
    sizeTitle_ = title;
    // The order matters: the lookup reads the new sizeTitle_, and the grid can be fitted only
    // after page_ has the new label size.
    updateLabelSize();
    sizeChanged();
    Q_EMIT stateChanged();
}

void ExtractionAssistantController::sizeChanged() {
    // A new group fits its grid to the size; an edited one keeps its layout.
    if (!isEditing()) page_.fitGrid();
}

void ExtractionAssistantController::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    Q_EMIT stateChanged();
}

void ExtractionAssistantController::setNameMode(const QString& mode) {
    if (mode == nameMode_) return;
    nameMode_ = mode;
    Q_EMIT stateChanged();
}

QString ExtractionAssistantController::suggestedName() const {
    return q(extraction::suggestedName(page_.layout()));
}

QString ExtractionAssistantController::installedName() const {
    return q(extraction::installedName(name_.toStdString(), page_.layout(), nameMode_.toStdString(),
                                       inputs_.printerName.toStdString()));
}

void ExtractionAssistantController::setDropTargeted(bool targeted) {
    if (targeted == dropTargeted_) return;
    dropTargeted_ = targeted;
    Q_EMIT stateChanged();
}

void ExtractionAssistantController::prepare() {
    // A filled title marks the fields as set, which keeps the user's edits when the sheet is shown
    // again. Calling setSizeTitle() with a text beforehand would also skip the loading below.
    if (!sizeTitle_.isEmpty()) return;
    const auto offered = offeredSizes();
    if (!inputs_.existing) {
        PageLayoutModel m = page_.layout();
        m.layout = PageLayoutModel::Layout::single;
        page_.setLayout(m);
        sizeTitle_ = q(extraction::initialSizeTitle(offered, std::nullopt));
        updateLabelSize();
        sizeChanged();
    } else {
        const auto& group = *inputs_.existing;
        page_.setLayout(PageLayoutModel::fromExtractionGroup(group));
        // Judged on the stored group, not on the regular layout just made from it, and set nowhere
        // else, so the sheet's notice stays until it closes.
        irregular_ = !PageLayoutModel::isRegularGroup(group);
        name_ = q(group.name);
        nameMode_ = q(group.nameMode);
        sizeTitle_ = q(extraction::initialSizeTitle(offered, group));
        updateLabelSize();
    }
    Q_EMIT stateChanged();
}

// Unlike a change of size, a change of kind refits the grid for an edited group too. Picking the
// current kind again returns early and so keeps a grid adjusted by hand.
void ExtractionAssistantController::selectPageKind(PageLayoutModel::Layout kind) {
    if (page_.layout().layout == kind) return;
    page_.setLayoutKind(kind);
    page_.fitGrid();
    Q_EMIT stateChanged();
}

// If the page can't be read, only the note changes; the layout and the earlier preview stay.
// pdfLoaded is emitted in both cases.
void ExtractionAssistantController::loadPDF(const QString& path) {
    const auto size = selectedSize();
    analysePDFPage(this, path, static_cast<double>(size.width) / 100, static_cast<double>(size.height) / 100,
                   [this](std::optional<PDFPageAnalysis> analysis) {
                       if (!analysis)
                           pageDropNote_ = q(extraction::unreadableNote());
                       else
                           applyPageAnalysis(*analysis);
                       Q_EMIT stateChanged();
                       Q_EMIT pdfLoaded();
                   });
}

void ExtractionAssistantController::applyPageAnalysis(const PDFPageAnalysis& analysis) {
    PageLayoutModel m = page_.layout();
    const bool found = m.applyAnalysis(analysis, page_.labelWidthMM(), page_.labelHeightMM());
    page_.setLayout(m);
    page_.setPDFPageSize(PageLayoutController::PageSize{analysis.pageWidth, analysis.pageHeight});
    QImage picture = previewImage(analysis.preview);
    if (!picture.isNull() && inputs_.hasBeforeActions && inputs_.beforeActionsPreview) {
        // Millimetres to points, at 25.4 mm and 72 points to the inch: a 210 mm wide page gives
        // about 595.3.
        const QSizeF points(analysis.pageWidth / 25.4 * 72, analysis.pageHeight / 25.4 * 72);
        if (auto drawn = inputs_.beforeActionsPreview(picture, points); drawn && !drawn->isNull()) picture = *drawn;
    }
    page_.setPreview(picture);
    pageDropNote_ = q(extraction::analysisNote(found, m.scale));
    Q_EMIT stateChanged();
}

void ExtractionAssistantController::save() {
    // Lets one save through, so a second click can't create the group twice and a save after
    // cancel() does nothing.
    if (finished_) return;
    finished_ = true;
    // Must be set before closeRequested, because the sheet's slot reads saved() to choose between
    // Accepted and Rejected.
    saved_ = true;
    auto group = extraction::finishedGroup(page_.layout(), selectedSize(), name_.toStdString(), nameMode_.toStdString(),
                                           inputs_.existing);
    Q_EMIT closeRequested();
    if (inputs_.onCreate) inputs_.onCreate(std::move(group));
}

void ExtractionAssistantController::cancel() {
    finished_ = true;
    Q_EMIT closeRequested();
}

} // namespace brevanto::utility
