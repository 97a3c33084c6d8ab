/*
 * Translates between the editable draft of a print action and the string parameters an action
 * stores. loadAction fills a draft from an action, canSave decides whether it is complete enough,
 * and resolvedName and buildParameters turn it back into what is stored. The keys written by
 * buildParameters and read by loadAction must stay the same, or a saved value comes back as its
 * default. A table of types supplies the stored names and the title keys for both directions.
 */
#include "BrevantoPrintUtility/actions/ActionDraft.h"

#include <algorithm>
#include <cmath>

#include "BrevantoPrintUtility/app/Localised.h"
#include "shared-model/PrintActionConfig.h"

namespace brevanto::utility {

namespace {

struct TypeInfo {
    ActionType type;
    const char* raw;
    std::string_view title;
};

// The rows must follow the order of the ActionType enumerators, because info() uses the enum value
// as an index. The middle column is the text kept in stored actions, so changing it makes existing
// ones unrecognised; the last is a key for localised().
constexpr TypeInfo typeInfos[] = {
    {ActionType::saveToFolder, "saveToFolder", "Save to Folder"},
    {ActionType::email, "email", "Email"},
    {ActionType::runScript, "runScript", "Run Script"},
    {ActionType::runShortcut, "runShortcut", "Run Shortcut"},
    {ActionType::watermark, "watermark", "Watermark"},
    {ActionType::pdfRegion, "pdfRegion", "Move PDF Region"},
    {ActionType::customCommand, "customCommand", "Send Command"},
};

const TypeInfo& info(ActionType type) { return typeInfos[static_cast<std::size_t>(type)]; }

QString numberText(double value) { return QString::fromStdString(model::actionNumberText(value)); }

// Keeps a missing key apart from one stored with an empty value: the first gives nullopt, the
// second an empty string. text() therefore uses its fallback only for a missing key.
std::optional<QString> parameter(const ActionParameters& parameters, const char* key) {
    auto it = parameters.constFind(QLatin1String(key));
    if (it == parameters.constEnd()) return std::nullopt;
    return *it;
}

QString text(const ActionParameters& parameters, const char* key, const QString& fallback = {}) {
    return parameter(parameters, key).value_or(fallback);
}

// The fallback covers both a missing key and text that does not parse as a number.
double number(const ActionParameters& parameters, const char* key, double fallback) {
    auto value = parameter(parameters, key);
    if (!value) return fallback;
    return model::actionNumber(value->toStdString()).value_or(fallback);
}

} // namespace

const std::array<ActionType, 7>& allActionTypes() {
    static const std::array<ActionType, 7> types = {
        ActionType::saveToFolder, ActionType::email,     ActionType::runScript,    ActionType::runShortcut,
        ActionType::watermark,    ActionType::pdfRegion, ActionType::customCommand,
    };
    return types;
}

QString rawValue(ActionType type) { return QString::fromLatin1(info(type).raw); }

std::optional<ActionType> actionTypeFromRaw(const QString& raw) {
    for (const TypeInfo& t : typeInfos)
        if (raw == QLatin1String(t.raw)) return t.type;
    // An unknown name is left for the caller to handle; loadAction falls back to saveToFolder.
    return std::nullopt;
}

std::string_view actionTypeTitleKey(ActionType type) { return info(type).title; }

QString actionTypeTitle(ActionType type) { return localised(actionTypeTitleKey(type)); }

// Moves both ends inward past blanks, so " \tA B " becomes "A B" with the inner space kept. Line
// breaks are not blanks here and stay. For text of blanks alone, the two ends meet and the result
// is empty.
QString trimmedSpacesAndTabs(const QString& text) {
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Looks at the fields of the chosen type and ignores what was entered for the others. Shortcut and
// command must hold more than spaces and tabs; the other text fields just must not be empty.
bool canSave(const ActionDraft& draft) {
    switch (draft.type) {
    case ActionType::saveToFolder: return !draft.folder.isEmpty();
    case ActionType::email: return !draft.recipient.isEmpty();
    case ActionType::runScript: return !draft.script.isEmpty();
    case ActionType::runShortcut: return !trimmedSpacesAndTabs(draft.shortcut).isEmpty();
    case ActionType::watermark: return !draft.wmImage.isEmpty();
    case ActionType::pdfRegion:
        // One region with a positive source width and height is enough, even when others in the
        // list are empty.
        return std::ranges::any_of(draft.rgnRegions, [](const model::MoveRegion& r) { return r.srcW > 0 && r.srcH > 0; });
    case ActionType::customCommand: return !trimmedSpacesAndTabs(draft.cmdText).isEmpty();
    }
    // Each case above returns, so this is reached only by a value that has no case.
    return false;
}

QString resolvedName(const ActionDraft& draft) {
    QString name = trimmedSpacesAndTabs(draft.name);
    return name.isEmpty() ? actionTypeTitle(draft.type) : name;
}

// Stores the keys of the chosen type alone, so text typed for another type before switching is
// dropped on saving.
ActionParameters buildParameters(const ActionDraft& draft) {
    ActionParameters p;
    switch (draft.type) {
    case ActionType::saveToFolder:
        p.insert(QStringLiteral("folder"), draft.folder);
        p.insert(QStringLiteral("mode"), draft.folderMode);
        break;
    case ActionType::email:
        p.insert(QStringLiteral("recipient"), draft.recipient);
        p.insert(QStringLiteral("subject"), draft.subject);
        p.insert(QStringLiteral("account"), draft.emailAccountID);
        p.insert(QStringLiteral("body"), draft.emailBody);
        p.insert(QStringLiteral("filename"), draft.emailFilename);
        break;
    case ActionType::runScript:
        p.insert(QStringLiteral("script"), draft.script);
        p.insert(QStringLiteral("arguments"), draft.arguments);
        break;
    case ActionType::runShortcut: p.insert(QStringLiteral("shortcut"), trimmedSpacesAndTabs(draft.shortcut)); break;
    case ActionType::watermark: {
        // A rectangle dragged up or left has a negative size; the server
        // wants its top-left corner and a positive size.
        const QRectF& r = draft.wmRect;
        p.insert(QStringLiteral("image"), draft.wmImage);
        // With x = 100 and a width of -30, the left edge is min(100, 70) = 70 and the stored width
        // is 30. The same holds for y and the height.
        p.insert(QStringLiteral("x"), numberText(std::min(r.x(), r.x() + r.width())));
        p.insert(QStringLiteral("y"), numberText(std::min(r.y(), r.y() + r.height())));
        p.insert(QStringLiteral("w"), numberText(std::fabs(r.width())));
        p.insert(QStringLiteral("h"), numberText(std::fabs(r.height())));
        p.insert(QStringLiteral("opacity"), numberText(draft.wmOpacity));
        p.insert(QStringLiteral("aspect"), draft.wmAspect ? QStringLiteral("1") : QStringLiteral("0"));
        p.insert(QStringLiteral("rotation"), QString::number(draft.wmRotation));
        p.insert(QStringLiteral("pageW"), numberText(draft.wmPageW));
        p.insert(QStringLiteral("pageH"), numberText(draft.wmPageH));
        break;
    }
    case ActionType::pdfRegion:
        p.insert(QStringLiteral("regions"), QString::fromStdString(model::MoveRegion::encodeList(draft.rgnRegions)));
        break;
    // Stored exactly as typed, unlike the shortcut; the trimming in canSave serves only its check
    // for emptiness.
    case ActionType::customCommand: p.insert(QStringLiteral("command"), draft.cmdText); break;
    }
    return p;
}

// Sets the fields of every type, not just the action's own, so nothing from a previously loaded
// action remains in the draft. The draft then points at the action itself and not at a copy.
void loadAction(ActionDraft& draft, PrintAction& action) {
    const ActionParameters& p = action.parameters();
    draft.addingTiming.reset();
    draft.editingAction = &action;
    draft.name = action.name();
    draft.type = actionTypeFromRaw(action.type()).value_or(ActionType::saveToFolder);
    draft.timing = action.timing();
    draft.folder = text(p, "folder");
    draft.folderMode = text(p, "mode", QStringLiteral("single"));
    draft.recipient = text(p, "recipient");
    draft.subject = text(p, "subject");
    draft.emailAccountID = text(p, "account");
    draft.emailBody = text(p, "body");
    draft.emailFilename = text(p, "filename");
    draft.script = text(p, "script");
    draft.arguments = text(p, "arguments");
    draft.shortcut = text(p, "shortcut");
    draft.wmImage = text(p, "image");
    // Each number falls back on its own: an action that stores only w = 200 gives a rectangle at
    // 20, 20 of 200 by 72.
    draft.wmRect = QRectF(number(p, "x", 20), number(p, "y", 20), number(p, "w", 144), number(p, "h", 72));
    draft.wmOpacity = number(p, "opacity", 1.0);
    // Anything but "0" switches it on, so an action without the key keeps its aspect ratio.
    draft.wmAspect = text(p, "aspect") != QLatin1String("0");
    auto rotation = parameter(p, "rotation");
    // Zero stands in both for a missing rotation and for one that is not an integer.
    draft.wmRotation = rotation ? model::actionInteger(rotation->toStdString()).value_or(0) : 0;
    draft.wmPageW = number(p, "pageW", 0.0);
    draft.wmPageH = number(p, "pageH", 0.0);
    // A missing key is read as an empty JSON list, which leaves the draft without regions.
    draft.rgnRegions = model::MoveRegion::decodeList(text(p, "regions", QStringLiteral("[]")).toStdString());
    draft.cmdText = text(p, "command");
}

} // namespace brevanto::utility
