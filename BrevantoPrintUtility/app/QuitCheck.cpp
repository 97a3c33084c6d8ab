/*
 * Asks the source for unapplied printers and turns the answer into one decided signal. An empty
 * list emits it inside run itself, so a receiver must be connected before run is called. Otherwise
 * the alert's finished handler emits it later, after applying or reverting the listed printers.
 * While alert_ is set, further calls to run ask nothing new.
 */
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/app/QuitCheck.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "BrevantoPrintUtility/app/Localised.h"

namespace brevanto::utility {

QuitCheck::QuitCheck(Source source, QObject* parent) : QObject(parent), source_(std::move(source)) {}

QString QuitCheck::informativeText(const std::vector<UnappliedPrinter>& printers) {
    if (printers.size() == 1)
        return localised("\u201c%@\u201d has changes that haven't been applied yet.", shownName(printers.front().name).toStdString());
    // With three printers the text gives the count 3 and no names; the cast matches the %lld
    // placeholder.
    return localised("%lld printers have changes that haven't been applied yet.", static_cast<long long>(printers.size()));
}

void QuitCheck::run(QWidget* window) {
    if (alert_) {
        alert_->raise();
        alert_->activateWindow();
        return;
    }
    // An empty source counts as no unapplied printers, so the quit goes ahead.
    std::vector<UnappliedPrinter> printers = source_ ? source_() : std::vector<UnappliedPrinter>{};
    if (printers.empty()) {
        Q_EMIT decided(true);
        return;
    }
    auto* box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("quitAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setText(localised("Save changes before quitting?"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informativeText(printers));
    // The text holds a printer's name: shown as it is, never as markup.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    auto addButton = [box](const char* key, const char* name, QMessageBox::ButtonRole role) {
        QPushButton* b = box->addButton(localised(key), role);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(b->text());
        return b;
    };
    QPushButton* save = addButton("Save", "quitSave", QMessageBox::AcceptRole);
    QPushButton* discard = addButton("Discard", "quitDiscard", QMessageBox::DestructiveRole);
    QPushButton* cancel = addButton("Cancel", "quitCancel", QMessageBox::RejectRole);
    box->setDefaultButton(save);
    // Esc therefore ends in the last branch below, as Cancel does, and decided(false) follows.
    box->setEscapeButton(cancel);
    alert_ = box;
    // The handler owns the list taken when the alert opened, so printers changed since then are
    // not added. With this as context, the connection ends if the QuitCheck is destroyed first.
    connect(box, &QMessageBox::finished, this, [this, box, save, discard, printers = std::move(printers)](int) {
        alert_ = nullptr; // answered: a later quit asks afresh
        QAbstractButton* clicked = box->clickedButton();
        if (clicked == save) {
            // Every callback runs before decided(true), in list order. An empty one is skipped,
            // since calling an empty std::function throws.
            for (const UnappliedPrinter& p : printers)
                if (p.applyChanges) p.applyChanges();
            Q_EMIT decided(true);
        } else if (clicked == discard) {
            for (const UnappliedPrinter& p : printers)
                if (p.revertChanges) p.revertChanges();
            Q_EMIT decided(true);
        } else {
            Q_EMIT decided(false);
        }
    });
    box->open();
}

} // namespace brevanto::utility
