#pragma once
// The operations of the print-action editor on the printer it edits: each
// change goes into the printer's `actions` and the model context is saved at
// once. A failed save is ignored: the objects stay changed in memory and the
// configuration reaches the server only when the printer is saved.
#include <QList>

#include "BrevantoPrintUtility/actions/ActionDraft.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrintAction.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility {

class PrintActionList {
public:
    PrintActionList(ModelContext& context, PrinterSettings& printer) : context_(context), printer_(printer) {}

    // The actions whose timing is exactly "before" (`before`), or all others,
    // by order and then name; the sort is stable.
    QList<PrintAction*> sortedActions(bool before) const;

    // A new action from the draft at the end of its timing's list, then the
    // draft reset; nothing when the draft cannot be saved.
    void addAction(ActionDraft& draft);
    // The draft written back into its `editingAction`, then reset; nothing
    // without one or when the draft cannot be saved.
    void updateAction(ActionDraft& draft);
    void deleteAction(ActionDraft& draft, PrintAction* action);
    // Swaps the action with its neighbour in its list and numbers that list
    // 0, 1, 2, …; nothing at either end.
    void moveAction(PrintAction* action, bool up);
    // Both lists numbered 0, 1, 2, …; saved only when an order changed.
    void normaliseOrders();

private:
    void save();

    ModelContext& context_;
    PrinterSettings& printer_;
};

} // namespace brevanto::utility
