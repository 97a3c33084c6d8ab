#pragma once
// One app per user. The first start listens on a local socket in the user's
// runtime folder ($XDG_RUNTIME_DIR); a later start connects, hands over its
// arguments and exits. Only a peer running as the same user is listened to.
// A lock file beside the socket makes two simultaneous starts take turns.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalSocket;

namespace brevanto::utility {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,     // this process is the one instance; it now listens
        handedOver,  // another instance took the arguments; this one should exit
        failed,      // neither: another instance holds the socket but did not answer
    };

    static inline const QString defaultName = QStringLiteral("com.brevanto.print.utility.colour");

    explicit SingleInstance(QString name = defaultName, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role start(const QStringList& arguments);

    QString socketPath() const;
    // What went wrong, for the message of `failed`.
    const QString& failure() const { return failure_; }

    // The largest hand-over accepted, in bytes.
    static constexpr qint64 maximumMessage = 1 << 20;

Q_SIGNALS:
    // A later start's arguments (possibly none: it only asks to be shown).
    void argumentsReceived(const QStringList& arguments);

private:
    bool handOver(QLocalSocket& socket, const QStringList& arguments);
    void accept();

    QString name_;
    QString failure_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace brevanto::utility
