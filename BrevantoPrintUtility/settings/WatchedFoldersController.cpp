/*
 * Holds the working list of watched folders and saves the whole list after an edit that changes
 * it. An edit alters the list in memory first, then saves, then signals the position, so listeners
 * already read the new state. The selection is an id whose position is looked up when needed,
 * which lets it survive a reload that reorders the folders.
 */
#include "BrevantoPrintUtility/settings/WatchedFoldersController.h"

#include <QLocale>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/settings/SettingWrite.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/UUID.h"

namespace brevanto::utility {

WatchedFoldersController::WatchedFoldersController(model::ConfigStore& store, QObject* parent)
    : QObject(parent), store_(store) {}

void WatchedFoldersController::loadFromDocument() {
    auto doc = store_.loadDocument();
    printers_ = std::move(doc.printers);
    folders_ = std::move(doc.watchedFolders);
    // Both lists are in place before either signal. The view rebuilds its rows on the first and
    // marks the selected one on the second, so the order matters.
    Q_EMIT reset();
    Q_EMIT selectionChanged();
}

std::optional<int> WatchedFoldersController::selectedIndex() const {
    if (!selection_) return std::nullopt;
    return indexOf(*selection_);
}

std::optional<int> WatchedFoldersController::indexOf(const QString& id) const {
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (QString::fromStdString(folders_[i].id) == id) return static_cast<int>(i);
    return std::nullopt;
}

void WatchedFoldersController::select(std::optional<QString> id) {
    if (id == selection_) return;
    selection_ = std::move(id);
    Q_EMIT selectionChanged();
}

void WatchedFoldersController::addFolder() {
    model::WatchedFolderConfig folder;
    folder.id = model::makeUUIDString();
    // A new folder starts on the first printer, or with an empty id when there are none.
    folder.printerID = printers_.empty() ? std::string() : printers_.front().id;
    folders_.push_back(folder);
    save();
    // Signalled before selecting, so the row exists when the selection is shown. The third folder
    // is reported as 2.
    Q_EMIT folderInserted(static_cast<int>(folders_.size()) - 1);
    select(QString::fromStdString(folder.id));
}

void WatchedFoldersController::removeSelectedFolder() {
    const auto index = selectedIndex();
    if (!index) return;
    folders_.erase(folders_.begin() + *index);
    save();
    // The selection still names the removed folder here, so selectedIndex() is already empty.
    Q_EMIT folderRemoved(*index);
    select(std::nullopt);
}

void WatchedFoldersController::updateFolder(int index, const std::function<void(model::WatchedFolderConfig&)>& change) {
    if (index < 0 || index >= static_cast<int>(folders_.size())) return;
    // Editing a copy lets a change that alters nothing end without a write or a signal.
    model::WatchedFolderConfig edited = folders_[index];
    change(edited);
    if (edited == folders_[index]) return;
    folders_[index] = std::move(edited);
    save();
    Q_EMIT folderChanged(index);
}

void WatchedFoldersController::commitPath(int index, const QString& path) {
    updateFolder(index, [&](model::WatchedFolderConfig& f) { f.path = path.toStdString(); });
}

void WatchedFoldersController::commitFromDPI(int index, const QString& text, const QLocale& locale) {
    bool ok = false;
    // Group separators follow the locale: "1,200" reads as 1200 in English. Empty text doesn't
    // read.
    const qlonglong value = locale.toLongLong(text.trimmed(), &ok);
    if (!ok) return;
    updateFolder(index, [&](model::WatchedFolderConfig& f) { f.fromDPI = value; });
}

void WatchedFoldersController::save() {
    // The list in memory keeps the edit whatever the outcome of the write.
    if (noteSettingWrite(documentProblem_, writeSetting(store_, [&] { return store_.setWatchedFolders(folders_); })))
        Q_EMIT documentProblemChanged();
}

QString WatchedFoldersController::folderTitle(const std::string& path) {
    if (path.empty()) return localised("New Folder");
    // "/data/in//" loses its trailing slashes and gives "in"; "/" stays "/", and "labels" is
    // returned whole.
    QString p = QString::fromStdString(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || p.size() == 1 ? p : p.mid(slash + 1);
}

// The pointer leads into printers_, so it must not be kept across loadFromDocument().
const model::PrinterConfig* WatchedFoldersController::printer(const std::string& id) const {
    for (const auto& p : printers_)
        if (p.id == id) return &p;
    return nullptr;
}

QString WatchedFoldersController::printerName(const std::string& printerID) const {
    const auto* p = printer(printerID);
    return p ? QString::fromStdString(p->name) : localised("No printer selected");
}

std::int64_t WatchedFoldersController::printerResolution(const std::string& printerID) const {
    const auto* p = printer(printerID);
    return p && !p->resolution.empty() ? p->resolution.front() : 203;
}

QStringList WatchedFoldersController::paperNames(const std::string& printerID) const {
    QStringList out;
    if (const auto* p = printer(printerID))
        for (const auto& s : p->sizes) out << QString::fromStdString(s.name);
    return out;
}

QString WatchedFoldersController::resolutionText(const std::string& printerID) const {
    // "%lld" writes plain decimal digits, whatever the locale.
    return localised("dpi  →  %lld dpi (printer)", printerResolution(printerID));
}

} // namespace brevanto::utility
