/*
 * Builds warning boxes that do not block: showStartNotice opens the box and returns while it is
 * still on screen. showSettingsFileNotice uses it only when UserDefaults reports a fault, whose
 * text becomes the details.
 */
#include "BrevantoPrintUtility/app/StartNotice.h"

#include <QPushButton>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/UserDefaults.h"

namespace brevanto::utility {

QMessageBox* showStartNotice(QWidget* window, const QString& name, const QString& text, const QString& informative,
                             const QString& details) {
    auto* box = new QMessageBox(window);
    box->setObjectName(name);
    // The box deletes itself when closed, so a caller that keeps the returned pointer must guard
    // it, for example with QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    // Window modality needs a parent to block; without a window the box blocks the whole
    // application.
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informative);
    if (!details.isEmpty()) box->setDetailedText(details);
    QPushButton* ok = box->addButton(localised("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(name + QStringLiteral("OK"));
    ok->setAccessibleName(ok->text());
    box->setDefaultButton(ok);
    box->open();
    return box;
}

QMessageBox* showSettingsFileNotice(QWidget* window) {
    const std::optional<QString> fault = UserDefaults::fault();
    if (!fault) return nullptr;
    return showStartNotice(window, QStringLiteral("settingsFileNotice"), localised("Your settings could not be read."),
                           localised(
                               "Brevanto Print uses its default settings until it quits and leaves the settings file as it is. Settings you change now last until then."),
                           *fault);
}

} // namespace brevanto::utility
