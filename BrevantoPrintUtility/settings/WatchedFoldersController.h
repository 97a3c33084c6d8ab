#pragma once
// The Watched Folders tab's state: a working copy of the document's watched
// folders and printers, read each time the tab is shown, and the selected
// folder. Every change of the list writes the whole list at once. The path
// is the exception: it is written when its field commits (Return, focus
// leaving it, a folder chosen), because every prefix typed would otherwise
// be a live watched folder whose files the server prints and moves.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "shared-model/PrinterConfig.h"
#include "shared-model/WatchedFolderConfig.h"

namespace brevanto::model {
class ConfigStore;
}

namespace brevanto::utility {

class WatchedFoldersController : public QObject {
    Q_OBJECT
public:
    explicit WatchedFoldersController(model::ConfigStore& store, QObject* parent = nullptr);

    // The document's printers and folders, as the tab is shown; the selection stays.
    void loadFromDocument();

    const std::vector<model::WatchedFolderConfig>& folders() const { return folders_; }
    const std::vector<model::PrinterConfig>& printers() const { return printers_; }
    const std::optional<QString>& selection() const { return selection_; }
    // The selected folder's position; none without a selection or when its folder is gone.
    std::optional<int> selectedIndex() const;
    // The position of the folder with `id`; none when it is gone.
    std::optional<int> indexOf(const QString& id) const;
    void select(std::optional<QString> id);

    void addFolder();
    void removeSelectedFolder();
    // Changes one folder and writes the list.
    void updateFolder(int index, const std::function<void(model::WatchedFolderConfig&)>& change);
    // The path as its field commits or as a folder is chosen (a chosen
    // folder comes without a trailing slash). The same path writes nothing.
    void commitPath(int index, const QString& path);
    // The DPI field's text read as an integer in `locale`; text that does not
    // read leaves the value as it was. Zero and negative values are kept.
    void commitFromDPI(int index, const QString& text, const QLocale& locale);

    // Derived texts and values.
    static QString folderTitle(const std::string& path); // last component, or "New Folder"
    QString printerName(const std::string& printerID) const; // or "No printer selected"
    std::int64_t printerResolution(const std::string& printerID) const; // first resolution, else 203
    QStringList paperNames(const std::string& printerID) const;
    QString resolutionText(const std::string& printerID) const; // "dpi  →  300 dpi (printer)"

    const QString& documentProblem() const { return documentProblem_; }

Q_SIGNALS:
    void reset();                // the whole list was read again
    void folderInserted(int index);
    void folderRemoved(int index);
    void folderChanged(int index);
    void selectionChanged();
    void documentProblemChanged();

private:
    const model::PrinterConfig* printer(const std::string& id) const;
    void save();

    model::ConfigStore& store_;
    std::vector<model::WatchedFolderConfig> folders_;
    std::vector<model::PrinterConfig> printers_;
    std::optional<QString> selection_;
    QString documentProblem_;
};

} // namespace brevanto::utility
