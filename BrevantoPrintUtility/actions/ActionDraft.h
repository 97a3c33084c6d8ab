#pragma once
// What the print-action editor holds while an action is made or changed:
// values for every action type at once, of which only the chosen type's are
// written into the stored action's parameters. The parameter keys and their
// number texts are those the server's action runner reads.
#include <QPointer>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "BrevantoPrintUtility/model/ModelField.h"
#include "BrevantoPrintUtility/model/PrintAction.h"
#include "shared-model/MoveRegion.h"

namespace brevanto::utility {

// In the order the editor offers them; the stored type is the case's name.
enum class ActionType { saveToFolder, email, runScript, runShortcut, watermark, pdfRegion, customCommand };

const std::array<ActionType, 7>& allActionTypes();
QString rawValue(ActionType type);
// The exact (case-sensitive) case name; none for any other text.
std::optional<ActionType> actionTypeFromRaw(const QString& raw);
// The translation key of the type's title ("Save to Folder", "Email", …).
std::string_view actionTypeTitleKey(ActionType type);
QString actionTypeTitle(ActionType type);

struct ActionDraft {
    QString name;
    ActionType type = ActionType::saveToFolder;
    QString timing = QStringLiteral("after");
    QString folder;
    QString folderMode = QStringLiteral("single");
    QString recipient;
    QString subject;
    QString emailAccountID;
    QString emailBody;
    QString emailFilename;
    QString script;
    QString arguments;
    QString shortcut;
    QString wmImage;
    QRectF wmRect{20, 20, 144, 72}; // points; width and height may be negative while dragging
    double wmOpacity = 1.0;
    bool wmAspect = true;
    double wmPageW = 0.0; // the page the rectangle was placed on; 0 = not recorded
    double wmPageH = 0.0;
    qint64 wmRotation = 0; // degrees
    std::vector<model::MoveRegion> rgnRegions;
    QString cmdText;
    QPointer<PrintAction> editingAction; // none while adding
    std::optional<QString> addingTiming;

    void reset() { *this = ActionDraft(); }
};

// Spaces and tabs (not line breaks) trimmed from both ends.
QString trimmedSpacesAndTabs(const QString& text);

// Whether the draft has what its type needs to be added or written back.
bool canSave(const ActionDraft& draft);
// The trimmed name, or the type's translated title when nothing is left.
QString resolvedName(const ActionDraft& draft);
// The keys of the chosen type only.
ActionParameters buildParameters(const ActionDraft& draft);
// The draft filled from a stored action for editing: every key is read
// whatever the type, a missing or malformed value gives the field's default.
void loadAction(ActionDraft& draft, PrintAction& action);

} // namespace brevanto::utility
