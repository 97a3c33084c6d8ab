/*
 * Turns one stored print action into the text and button state of its list row. actionSummary()
 * reads the stored type and picks the parameter to show for it, shortening a command through
 * commandSummaryText() first; actionRowState() looks only at the action's place in the list it is
 * given. Nothing here keeps state or changes the action.
 */
#include "BrevantoPrintUtility/actions/ActionSummary.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include "BrevantoPrintUtility/actions/ActionDraft.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "shared-model/MoveRegion.h"

namespace brevanto::utility {

namespace {

std::string parameterOrUnknown(const ActionParameters& p, const char* key) {
    auto it = p.constFind(QLatin1String(key));
    return it == p.constEnd() ? std::string("?") : it->toStdString();
}

} // namespace

QString commandSummaryText(const QString& command) {
    QString text = command;
    text.replace(u'\n', u' ');
    constexpr int limit = 30;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each step ends one character as the user sees it, so an emoji made of several code units
    // counts once and is not split. Exactly 30 characters stay as they are; 31 become the first 30
    // and the ellipsis.
    while (graphemes.toNextBoundary() != -1) {
        if (++count == limit) {
            const qsizetype end = graphemes.position();
            if (end < text.size()) return text.left(end) + QChar(0x2026);
            break;
        }
    }
    return text;
}

QString actionSummary(const PrintAction& action) {
    const ActionParameters& p = action.parameters();
    auto type = actionTypeFromRaw(action.type());
    if (!type) return action.type();
    switch (*type) {
    case ActionType::saveToFolder: {
        QString text = localised("Save to %@", parameterOrUnknown(p, "folder"));
        if (p.value(QStringLiteral("mode"), QStringLiteral("single")) == QLatin1String("perPage"))
            text += localised(" (per page)");
        return text;
    }
    case ActionType::email: return localised("Email to %@", parameterOrUnknown(p, "recipient"));
    case ActionType::runScript: return localised("Run %@", parameterOrUnknown(p, "script"));
    // Stored by another system; its row says that it never runs here.
    case ActionType::runShortcut:
        return localised("Shortcut %@, not available on this system", parameterOrUnknown(p, "shortcut"));
    case ActionType::watermark: return localised("Watermark: %@", parameterOrUnknown(p, "image"));
    case ActionType::pdfRegion: {
        // A missing parameter reads as an empty list, so the row then says 0 regions.
        const auto regions =
            model::MoveRegion::decodeList(p.value(QStringLiteral("regions"), QStringLiteral("[]")).toStdString());
        if (regions.size() == 1) return localised("Move 1 region");
        return localised("Move %lld regions", static_cast<std::int64_t>(regions.size()));
    }
    case ActionType::customCommand:
        return localised("Send: %@", commandSummaryText(p.value(QStringLiteral("command"))).toStdString());
    }
    return action.type();
}

ActionRowState actionRowState(const PrintAction* action, const QList<PrintAction*>& list) {
    ActionRowState state;
    // indexOf() gives -1 for an action that is not in the list, clamped to 0 here. In a list of
    // three, position 0 can only go down, 1 both ways and 2 only up; a lone action can go neither
    // way.
    state.position = std::max<qsizetype>(list.indexOf(action), 0);
    state.canMoveUp = state.position != 0;
    state.canMoveDown = state.position < list.size() - 1;
    return state;
}

} // namespace brevanto::utility
