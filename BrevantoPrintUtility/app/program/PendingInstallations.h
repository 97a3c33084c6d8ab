#pragma once
// The installations and removals of system print queues asked for and not
// yet ended, counted on the main thread, where they are asked for: the app
// waits for them before it quits. It hands each to the installer it wraps;
// the count goes down once the outcome has been handed to the main thread,
// after what the outcome's own completion posted there.
#include <QObject>

#include <memory>

#include "BrevantoPrintUtility/model/PrintQueueInstaller.h"

namespace brevanto::utility {

class PendingInstallations final : public QObject, public PrintQueueInstaller {
    Q_OBJECT
public:
    explicit PendingInstallations(PrintQueueInstaller& installer, QObject* parent = nullptr);
    ~PendingInstallations() override;

    void install(const model::PrinterConfig& printer, const std::string& previousQueueName,
                 Completion done) override;
    void remove(const std::string& queueName, Completion done) override;

    int count() const { return count_; }

Q_SIGNALS:
    void countChanged(int count);

private:
    Completion counted(Completion done);

    PrintQueueInstaller& installer_;
    // Read on the main thread only: whether this object is still there
    // when an ending arrives.
    std::shared_ptr<PendingInstallations*> self_;
    int count_ = 0;
};

} // namespace brevanto::utility
