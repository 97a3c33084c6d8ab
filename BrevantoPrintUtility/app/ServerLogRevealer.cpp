/*
 * Shows the log by one of two paths. When the file exists and the session bus is connected, reveal
 * makes an asynchronous call and reports once the reply arrives; a missing file, no bus or an
 * error reply leads to openFolder instead. One signal therefore ends each request, and on the bus
 * path it comes after reveal has returned.
 */
#include "BrevantoPrintUtility/app/ServerLogRevealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace brevanto::utility {

ServerLogRevealer::ServerLogRevealer(FolderOpener openFolder, QObject* parent)
    : QObject(parent), openFolder_(std::move(openFolder)) {
    if (!openFolder_) openFolder_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void ServerLogRevealer::openFolder(const QString& directory) {
    // On a first run the directory may not exist yet, and there would be nothing for the desktop
    // to open.
    QDir().mkpath(directory);
    const QUrl folder = QUrl::fromLocalFile(directory);
    openFolder_(folder);
    Q_EMIT openedFolder(folder);
}

void ServerLogRevealer::reveal(const QString& directory) {
    const QString path = QDir(directory).filePath(QStringLiteral("server.log"));
    if (!QFileInfo(path).isFile()) {
        openFolder(directory);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(directory);
        return;
    }
    const QUrl file = QUrl::fromLocalFile(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // The call gets 5000 ms to answer before the watcher reports an error, which opens the folder.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, file, directory] {
        watcher->deleteLater();
        if (watcher->isError())
            openFolder(directory);
        else
            Q_EMIT revealedInFileManager(file);
    });
}

} // namespace brevanto::utility
