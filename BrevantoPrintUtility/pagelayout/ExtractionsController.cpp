/*
 * Keeps groups_ as a working copy of the printer's list: loadGroups fills it, and adding,
 * replacing or a confirmed delete changes it and then calls store(). That hands the list to the
 * printer, saves, and only then emits groupsChanged, so listeners run after the save. A delete
 * takes two steps, with the position held in pendingDelete_ between the request and the answer.
 */
#include "BrevantoPrintUtility/pagelayout/ExtractionsController.h"

#include "BrevantoPrintUtility/model/PrintAction.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"
#include "platform/json/Json.h"

namespace brevanto::utility {

ExtractionsController::ExtractionsController(PrinterSettings* printer, std::function<void()> saveStore, QObject* parent)
    : QObject(parent), printer_(printer), saveStore_(std::move(saveStore)) {}

void ExtractionsController::loadGroups() {
    groups_ = printer_->extractionGroups();
    if (groups_.empty()) {
        // Empty text and "[]" are no groups; anything else that gave none
        // did not decode, and the next add replaces it.
        const std::string text = printer_->extractionGroupsJSON().trimmed().toStdString();
        auto parsed = json::parse(text);
        // A failed parse is tested first, since it has no value to look into. "[ ]" parses to an
        // empty array and is not logged.
        const bool emptyList = text.empty() || (parsed && parsed->is_array() && parsed->empty());
        if (!emptyList)
            utilityLog("[Extractions] The extraction groups of \"" + printer_->name().toStdString() +
                       "\" could not be read; the next extraction added replaces them.");
    }
    Q_EMIT groupsChanged();
}

std::vector<model::LabelSizeConfig> ExtractionsController::assistantSizes() const {
    std::vector<model::LabelSizeConfig> out;
    for (const LabelSize* s : printer_->sizes())
        out.push_back({model::makeUUIDString(), s->name().toStdString(), s->width(), s->height()});
    return out;
}

bool ExtractionsController::printerHasBeforeActions() const {
    for (const PrintAction* a : printer_->actions())
        if (a->timing() == QLatin1String("before")) return true;
    return false;
}

void ExtractionsController::store() {
    printer_->setExtractionGroups(groups_);
    if (saveStore_) saveStore_();
    Q_EMIT groupsChanged();
}

void ExtractionsController::appendGroup(const model::ExtractionGroupConfig& group) {
    groups_.push_back(group);
    store();
}

void ExtractionsController::replaceGroup(int position, const model::ExtractionGroupConfig& group) {
    // If the list shrank from three groups to one, an edit of position 2 is dropped without a
    // save.
    if (position < 0 || position >= static_cast<int>(groups_.size())) return;
    groups_[static_cast<std::size_t>(position)] = group;
    store();
}

void ExtractionsController::requestDelete(int position) {
    pendingDelete_ = position;
    Q_EMIT pendingDeleteChanged();
}

void ExtractionsController::confirmDelete() {
    // The range is tested again because the list may have changed since the request.
    if (pendingDelete_ && *pendingDelete_ >= 0 && *pendingDelete_ < static_cast<int>(groups_.size())) {
        groups_.erase(groups_.begin() + *pendingDelete_);
        store();
    }
    // This also runs after a successful delete, to clear the position and signal it; during
    // store() the position is still set.
    cancelDelete();
}

void ExtractionsController::cancelDelete() {
    if (!pendingDelete_) return;
    pendingDelete_.reset();
    Q_EMIT pendingDeleteChanged();
}

} // namespace brevanto::utility
