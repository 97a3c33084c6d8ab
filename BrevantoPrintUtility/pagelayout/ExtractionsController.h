#pragma once
// A printer's extraction groups as the list sheet shows them: loaded from
// its extractionGroupsJSON when the sheet comes on screen, and after every
// add, edit or delete written back whole and the model store saved at once
// (a failed save is dropped; the change stays in the model). Groups are
// addressed by position; the open edit sheet keeps the position it began
// with. An extractionGroupsJSON that does not decode shows as no groups, is
// logged, and is replaced by the next add.
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

#include "shared-model/ExtractionGroupConfig.h"
#include "shared-model/LabelSizeConfig.h"

namespace brevanto::utility {

class PrinterSettings;

class ExtractionsController : public QObject {
    Q_OBJECT
public:
    // `saveStore` saves the app's model context; its error is not wanted.
    ExtractionsController(PrinterSettings* printer, std::function<void()> saveStore, QObject* parent = nullptr);

    PrinterSettings* printer() const { return printer_; }
    const std::vector<model::ExtractionGroupConfig>& groups() const { return groups_; }
    void loadGroups();

    // One size record per label size of the printer, with fresh ids.
    std::vector<model::LabelSizeConfig> assistantSizes() const;
    bool printerHasBeforeActions() const;

    void appendGroup(const model::ExtractionGroupConfig& group);
    // Nothing when the position is no longer in the list.
    void replaceGroup(int position, const model::ExtractionGroupConfig& group);

    // The delete confirmation: open while `pendingDelete` holds a position.
    const std::optional<int>& pendingDelete() const { return pendingDelete_; }
    void requestDelete(int position);
    void confirmDelete();
    void cancelDelete();

Q_SIGNALS:
    void groupsChanged();
    void pendingDeleteChanged();

private:
    void store();

    PrinterSettings* printer_;
    std::function<void()> saveStore_;
    std::vector<model::ExtractionGroupConfig> groups_;
    std::optional<int> pendingDelete_;
};

} // namespace brevanto::utility
