#pragma once
// Alerts the app shows once at start about files it could not use, each
// belonging to the main window and opened with open().
#include <QMessageBox>
#include <QString>

class QWidget;

namespace brevanto::utility {

// A warning with `text`, `informative` and, for whoever looks further,
// `details` (the technical reason, naming the file), and one OK button. Its
// object name is `name`, its button's `name` + "OK".
QMessageBox* showStartNotice(QWidget* window, const QString& name, const QString& text, const QString& informative,
                             const QString& details);

// When the settings file is left alone (UserDefaults::fault), tells the user
// so; none otherwise.
QMessageBox* showSettingsFileNotice(QWidget* window);

} // namespace brevanto::utility
