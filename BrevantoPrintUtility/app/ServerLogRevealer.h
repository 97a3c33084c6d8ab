#pragma once
// "Show Server Log": server.log selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus); its folder
// opened instead when the log does not exist yet or no file manager answers.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace brevanto::utility {

class ServerLogRevealer : public QObject {
    Q_OBJECT
public:
    // Opens a folder with the desktop (QDesktopServices::openUrl by default).
    using FolderOpener = std::function<bool(const QUrl&)>;

    explicit ServerLogRevealer(FolderOpener openFolder = {}, QObject* parent = nullptr);

    // `directory`: the configuration directory, which holds server.log.
    void reveal(const QString& directory);

Q_SIGNALS:
    // How the log was shown: ShowItems answered, or the folder was opened.
    void revealedInFileManager(const QUrl& file);
    void openedFolder(const QUrl& folder);

private:
    void openFolder(const QString& directory);
    FolderOpener openFolder_;
};

} // namespace brevanto::utility
