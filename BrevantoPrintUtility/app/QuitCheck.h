#pragma once
// The check before the app quits: printers whose changes have not been
// applied are offered for saving. With none the app quits at once; otherwise
// an alert asks Save, Discard or Cancel. The alert is opened with open(), so
// the event loop keeps running; the answer arrives through `decided`.
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>


namespace brevanto::utility {

// One printer with unapplied changes, as the quit check sees it.
struct UnappliedPrinter {
    QString name;
    std::function<void()> applyChanges;
    std::function<void()> revertChanges;
};

class QuitCheck : public QObject {
    Q_OBJECT
public:
    // Lists the printers with unapplied changes, in store order.
    using Source = std::function<std::vector<UnappliedPrinter>()>;

    explicit QuitCheck(Source source, QObject* parent = nullptr);

    // The alert's informative text for these printers (translated).
    static QString informativeText(const std::vector<UnappliedPrinter>& printers);

    // Starts the check. `window`: the window the alert belongs to (it is
    // window-modal there); none makes it application-modal. A check already
    // running brings its alert forward instead.
    void run(QWidget* window);
    // The open alert, if any.
    QMessageBox* alert() const { return alert_; }

Q_SIGNALS:
    // true: quit now (after Save or Discard has run, or with nothing to ask);
    // false: the quit was cancelled and nothing changed.
    void decided(bool terminate);

private:
    Source source_;
    QPointer<QMessageBox> alert_;
};

} // namespace brevanto::utility
