#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl-C in a shell) end the
// app through its event loop, so it closes its store and its single-instance
// socket as on a normal quit. No alert can be answered then: the quit check
// is not asked.
#include <QObject>

class QSocketNotifier;

namespace brevanto::utility {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // One per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace brevanto::utility
