#pragma once
// What the print-action editor's list shows of each stored action: the
// one-line summary under its name and the state of its move buttons.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

#include "BrevantoPrintUtility/model/PrintAction.h"

namespace brevanto::utility {

// From the stored type and parameters, translated; a missing parameter shows
// as "?", a type the app does not know as itself.
QString actionSummary(const PrintAction& action);
// The command as the summary shows it: line feeds as spaces, cut to 30
// user-perceived characters with "…" behind when longer.
QString commandSummaryText(const QString& command);

struct ActionRowState {
    qsizetype position = 0; // in its sorted list; 0 when not in it
    bool canMoveUp = false;
    bool canMoveDown = false;
};
ActionRowState actionRowState(const PrintAction* action, const QList<PrintAction*>& list);

} // namespace brevanto::utility
