/*
 * Delays the quit behind a modal sheet until the pending queue operations are done, then emits
 * finished(). run() ends at once when nothing is pending. Otherwise the sheet stays until
 * countChanged() sees 0 or the user presses Quit Now, which appears once the time bound has
 * passed. Each way out goes through end(), which emits the signal at most once.
 */
#include "BrevantoPrintUtility/app/program/QuitWait.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/program/PendingInstallations.h"
#include "BrevantoPrintUtility/app/program/ProgramServices.h"

namespace brevanto::utility {

namespace {

// Esc, Ctrl+W and the window's close button leave the wait as it is: only
// its end or Quit Now ends it.
class WaitSheet final : public QDialog {
public:
    using QDialog::QDialog;
    // QDialog routes Esc and close requests through reject(), so an empty body keeps the sheet
    // open.
    void reject() override {}
};

} // namespace

QuitWait::QuitWait(ProgramServices& services, std::chrono::milliseconds bound, QObject* parent)
    : QObject(parent), services_(services), bound_(bound) {
    connect(&services_.pendingInstallations(), &PendingInstallations::countChanged, this, &QuitWait::countChanged);
}

void QuitWait::run(QWidget* window) {
    // A repeated call changes nothing while the sheet is open or after the wait has ended.
    if (ended_ || sheet_) return;
    // quitNow() may have been called before any sheet existed; quitting_ remembers it, and the
    // wait then ends here without showing one.
    if (quitting_ && services_.pendingInstallations().count() > 0) services_.abandonInstallations();
    if (quitting_ || services_.pendingInstallations().count() == 0) {
        end();
        return;
    }
    // Told after the loop, in one go: an alert opened now would go with the
    // window once the wait ends.
    services_.tellFailuresAtTheEnd();

    auto* sheet = new WaitSheet(window);
    sheet->setObjectName(QStringLiteral("quitWaitSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->setWindowTitle(QGuiApplication::applicationDisplayName());
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    const QString text = localised("Installing the system print queues before quitting\u2026");
    auto* title = new QLabel(text);
    title->setObjectName(QStringLiteral("quitWaitText"));
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("quitWaitProgress"));
    progress->setRange(0, 0); // how long polkit waits is not known
    progress->setTextVisible(false);
    progress->setAccessibleName(text);
    column->addWidget(progress);
    auto* note = new QLabel(localised(
        "This is taking a while: the system may be waiting for your password in another window. Your changes are "
        "saved. A print queue not installed when you quit is installed the next time you press Save in the "
        "printer\u2019s settings."));
    note->setObjectName(QStringLiteral("quitWaitNote"));
    note->setWordWrap(true);
    note->hide();
    column->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* quit = new QPushButton(localised("Quit Now"));
    quit->setObjectName(QStringLiteral("quitNow"));
    quit->setAccessibleName(quit->text());
    quit->hide();
    buttons->addWidget(quit);
    column->addLayout(buttons);
    connect(quit, &QPushButton::clicked, this, &QuitWait::quitNow);
    // Lines of some 60 characters; the sheet grows with the note that comes
    // past the bound.
    for (QLabel* label : {title, note}) label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 60);
    // Keeps the sheet at least as large as its content needs, also after the hidden note appears.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    sheet_ = sheet;
    note_ = note;
    progress_ = progress;
    quitNow_ = quit;
    // The sheet is the timer's context object, so the call is dropped if the sheet is deleted
    // first.
    QTimer::singleShot(bound_, sheet, [this] { pastTheBound(); });
    sheet->open();
}

void QuitWait::pastTheBound() {
    // end() only schedules the sheet's deletion, so the timer can still fire between the two.
    if (!sheet_) return;
    note_->show();
    quitNow_->show();
    sheet_->adjustSize();
    // Given only once the button is visible; from here on Enter presses Quit Now.
    quitNow_->setDefault(true);
    quitNow_->setFocus();
}

void QuitWait::quitNow() {
    quitting_ = true;
    if (ended_ || !sheet_) return;
    // Abandoning also silences later failure reports, so it is done only while something is still
    // pending.
    if (services_.pendingInstallations().count() > 0) services_.abandonInstallations();
    end();
}

void QuitWait::countChanged(int count) {
    // The count also falls to 0 in normal use, since the connection is made in the constructor;
    // without a sheet no wait is under way to end.
    if (count == 0 && sheet_) end();
}

void QuitWait::end() {
    if (ended_) return;
    // Set before the signal, so a slot that leads back here does nothing.
    ended_ = true;
    if (QDialog* sheet = sheet_) {
        // Cleared first, so the other methods see no sheet from now on. Deletion is deferred
        // because this can run inside the click of the sheet's own button.
        sheet_ = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
    Q_EMIT finished();
}

} // namespace brevanto::utility
