/*
 * Decides at start whether this process serves or hands its arguments to one that does. start
 * takes the lock, probes the socket, and either sends a framed message through handOver or listens
 * itself. In the listening process accept reads each message as the event loop delivers it,
 * answers with one byte and emits the arguments. Both sides share the frame layout and the size
 * limit, so these must change together.
 */
#include "BrevantoPrintUtility/app/SingleInstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace brevanto::utility {

namespace {

constexpr int connectTimeoutMs = 1000;
constexpr int answerTimeoutMs = 5000;
constexpr char acknowledgement = 'K';

// Both the lock and the socket are placed here, so two starts meet only if they resolve the same
// folder; the temporary folder serves when no runtime location is set.
QString runtimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

// The kernel reports the peer's user id for a connected local socket. A descriptor or query that
// fails counts as another user, so the connection is dropped.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred cred{};
    socklen_t len = sizeof cred;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

// Four bytes of big-endian body length, then the arguments as a compact JSON array. For the one
// argument a the body is ["a"], 5 bytes, so the header is 0 0 0 5 and the frame 9 bytes long.
QByteArray frame(const QStringList& arguments) {
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray out(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), out.data());
    return out + body;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const { return QDir(runtimeFolder()).filePath(name_ + QStringLiteral(".socket")); }

SingleInstance::Role SingleInstance::start(const QStringList& arguments) {
    // Held until start returns, so probing, removing the old socket file and listening happen as
    // one step. Otherwise a second start could probe before the first listens and then remove the
    // socket the first has just made.
    QLockFile lock(QDir(runtimeFolder()).filePath(name_ + QStringLiteral(".lock")));
    lock.setStaleLockTime(0); // stale only when its process is gone
    if (!lock.tryLock(10'000)) {
        failure_ = QStringLiteral("another start of the app holds ") + lock.fileName();
        return Role::failed;
    }
    const QString path = socketPath();
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(connectTimeoutMs))
            return handOver(probe, arguments) ? Role::handedOver : Role::failed;
    }
    // Nobody answers: a socket file left there belongs to an instance that
    // ended without removing it.
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        failure_ = QStringLiteral("cannot listen on ") + path + QStringLiteral(": ") + server_->errorString();
        server_.reset();
        return Role::failed;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Role::primary;
}

bool SingleInstance::handOver(QLocalSocket& socket, const QStringList& arguments) {
    const QByteArray message = frame(arguments);
    // The limit applies to the body alone, as in accept, hence the 4 extra bytes for the header.
    if (message.size() > maximumMessage + 4) {
        failure_ = QStringLiteral("the arguments are too long to hand over");
        return false;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(answerTimeoutMs)) {
        failure_ = QStringLiteral("the running instance does not read");
        return false;
    }
    // Tests what has arrived before waiting: the answer may already be buffered from the previous
    // wait, and waitForReadyRead would then wait for data that never comes.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(answerTimeoutMs)) {
            failure_ = QStringLiteral("the running instance did not answer");
            return false;
        }
    }
    char answer = 0;
    socket.getChar(&answer);
    if (answer != acknowledgement) {
        failure_ = QStringLiteral("the running instance refused the arguments");
        return false;
    }
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead may come several times for one message, so each call starts again from the
            // buffer. The header is only peeked at until the whole frame is there: with a length
            // of 5, nothing is consumed before 9 bytes are available.
            if (socket->bytesAvailable() < 4) return;
            uchar header[4];
            socket->peek(reinterpret_cast<char*>(header), 4);
            const quint32 length = qFromBigEndian<quint32>(header);
            // Checked before waiting for the body, so an oversized length is refused without
            // buffering up to it.
            if (length > maximumMessage) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < 4 + static_cast<qint64>(length)) return;
            socket->skip(4);
            const QByteArray body = socket->read(length);
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
            if (error.error != QJsonParseError::NoError || !doc.isArray()) {
                socket->abort();
                return;
            }
            QStringList arguments;
            for (const QJsonValue& v : doc.array())
                if (v.isString()) arguments.push_back(v.toString());
            // Answered before the signal is emitted, so that the waiting process is not held up by
            // whatever the receivers do.
            socket->write(&acknowledgement, 1);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT argumentsReceived(arguments);
        });
        // A connection that never completes its message is not kept forever.
        QTimer::singleShot(answerTimeoutMs * 2, socket, [socket] { socket->abort(); });
    }
}

} // namespace brevanto::utility
