#pragma once
// The app's last step before it quits: the system print queues still being
// installed (the quit check's Save starts them, and polkit may wait minutes
// for a password) are waited for with the window open and a sheet over it
// that shows the wait. When the last one ends the app quits; what failed is
// told before it ends. Past a bound the sheet says that the wait goes on and
// offers Quit Now: the printers' settings are already saved, and a queue not
// installed then is installed by the printer's next Save.
//   QuitWait wait(services);
//   connect(&delegate, &AppDelegate::terminateRequested, &wait, [&] { wait.run(window); });
//   connect(&wait, &QuitWait::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>

namespace brevanto::utility {

class ProgramServices;

class QuitWait : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultBound{30'000};

    explicit QuitWait(ProgramServices& services, std::chrono::milliseconds bound = defaultBound,
                      QObject* parent = nullptr);

    // finished follows at once when nothing is being installed; otherwise
    // once the installations have ended or the user quits without them.
    // `window`: where the sheet belongs (none: a window of its own). A wait
    // already running stays as it is.
    void run(QWidget* window);
    // Quits at once, leaving what is under way (the app was told to end, at
    // logout say); a later run quits at once too.
    void quitNow();

    // The open sheet, if any, and its parts.
    QDialog* sheet() const { return sheet_; }
    QLabel* noteLabel() const { return note_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* quitNowButton() const { return quitNow_; }

Q_SIGNALS:
    void finished();

private:
    void countChanged(int count);
    void pastTheBound();
    void end();

    ProgramServices& services_;
    std::chrono::milliseconds bound_;
    bool quitting_ = false;
    bool ended_ = false;
    QPointer<QDialog> sheet_;
    QPointer<QLabel> note_;
    QPointer<QProgressBar> progress_;
    QPointer<QPushButton> quitNow_;
};

} // namespace brevanto::utility
