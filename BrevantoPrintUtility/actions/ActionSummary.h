#pragma once
// What the print-action editor's list shows of each stored action: the
// one-line summary under its name, the state of its move buttons, and the
// names offered for a Shortcut action.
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

// The lines of the shortcut tool's output, trimmed of spaces and tabs, blank
// ones dropped, sorted by plain character comparison.
QStringList parseShortcutNames(const std::string& output);
// Runs `program list` and waits for it; none when it cannot be started. Its
// exit status does not matter: what it printed is the list.
std::optional<QStringList> listShortcuts(const std::string& program);

inline constexpr const char* shortcutsProgram = "/usr/bin/shortcuts";

// Lists the shortcuts on a worker thread and hands the list to `publish` on
// the main thread, unless `receiver` is gone by then or the program
// could not be started (the previous list then stays).
void loadShortcuts(QObject* receiver, std::function<void(const QStringList&)> publish,
                   std::string program = shortcutsProgram);

} // namespace brevanto::utility
