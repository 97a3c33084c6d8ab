/*
 * Maintains two ordered lists of actions, those run before printing and the rest, which exist only
 * as a timing and an order number on each action of one printer. A draft is checked, written into
 * an action, saved and then reset. Moves and renumbering take a sorted copy and write the
 * positions back. Deleting an action or changing its timing leaves a gap in the numbers, which
 * sorting tolerates and renumbering closes.
 */
#include "BrevantoPrintUtility/actions/PrintActionList.h"

#include <algorithm>

namespace brevanto::utility {

namespace {

bool isBefore(const PrintAction& action) { return action.timing() == QLatin1String("before"); }

} // namespace

QList<PrintAction*> PrintActionList::sortedActions(bool before) const {
    QList<PrintAction*> list;
    for (PrintAction* a : printer_.actions())
        if (isBefore(*a) == before) list.append(a);
    std::ranges::stable_sort(list, [](const PrintAction* a, const PrintAction* b) {
        if (a->order() != b->order()) return a->order() < b->order();
        return a->name() < b->name();
    });
    return list;
}

void PrintActionList::addAction(ActionDraft& draft) {
    if (!canSave(draft)) return;
    // Counted before the new action joins. The count is the next free number as long as the list
    // runs without gaps: orders 0, 1 and 2 give 3.
    const auto order = std::ranges::count_if(printer_.actions(),
                                             [&](const PrintAction* a) { return a->timing() == draft.timing; });
    auto* action = new PrintAction;
    action->setName(resolvedName(draft));
    action->setType(rawValue(draft.type));
    action->setParameters(buildParameters(draft));
    action->setTiming(draft.timing);
    action->setOrder(order);
    printer_.setActions(printer_.actions() + QList<PrintAction*>{action});
    save();
    draft.reset();
}

void PrintActionList::updateAction(ActionDraft& draft) {
    PrintAction* action = draft.editingAction.data();
    if (!action || !canSave(draft)) return;
    // A Shortcut action came from another system and has nothing to edit
    // here: its parameters stay as that system wrote them, keys this one
    // does not read included.
    const bool keptAsStored = draft.type == ActionType::runShortcut && action->type() == rawValue(draft.type);
    action->setName(resolvedName(draft));
    // The stored type must be compared with the draft's before this line, or an action just turned
    // into a Shortcut would count as one already stored and keep its old parameters.
    action->setType(rawValue(draft.type));
    if (!keptAsStored) action->setParameters(buildParameters(draft));
    if (action->timing() != draft.timing) {
        action->setTiming(draft.timing);
        // To the end of the new list; the list it left keeps its gap.
        const auto others = std::ranges::count_if(printer_.actions(), [&](const PrintAction* a) {
            // The action already carries the new timing, so it has to be left out: with two others
            // in the list it gets order 2.
            return a != action && a->timing() == draft.timing;
        });
        action->setOrder(others);
    }
    save();
    draft.reset();
}

void PrintActionList::deleteAction(ActionDraft& draft, PrintAction* action) {
    // The draft lets go of the action before it is removed, so it does not go on editing a deleted
    // one.
    if (draft.editingAction.data() == action) draft.reset();
    QList<PrintAction*> remaining = printer_.actions();
    remaining.removeAll(action);
    // Leaving the relationship deletes it from the store with the save.
    printer_.setActions(remaining);
    save();
}

void PrintActionList::moveAction(PrintAction* action, bool up) {
    QList<PrintAction*> list = sortedActions(isBefore(*action));
    const qsizetype p = list.indexOf(action);
    if (p < 0) return;
    const qsizetype target = up ? p - 1 : p + 1;
    if (target < 0 || target >= list.size()) return;
    list.swapItemsAt(p, target);
    // Numbering the whole list also works with gaps and ties, where exchanging two equal orders
    // would move nothing. Orders 0, 3, 7 with the second moved up become 0, 1, 2.
    for (qsizetype i = 0; i < list.size(); ++i) list[i]->setOrder(i);
    save();
}

void PrintActionList::normaliseOrders() {
    bool changed = false;
    for (bool before : {true, false}) {
        const QList<PrintAction*> list = sortedActions(before);
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Orders that already fit are not written, so a list in good order causes no save.
            if (list[i]->order() == i) continue;
            list[i]->setOrder(i);
            changed = true;
        }
    }
    if (changed) save();
}

void PrintActionList::save() { (void)context_.save(); }

} // namespace brevanto::utility
