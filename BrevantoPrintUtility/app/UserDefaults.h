#pragma once
// The app's user defaults: QSettings in the XDG config folder
// ($XDG_CONFIG_HOME, default ~/.config) as Brevanto/BrevantoPrintColour.conf.
// Each call reads or writes the file through Qt's shared cache, so every part
// of the app sees the same values.
#include <QString>
#include <QVariant>

namespace brevanto::utility::UserDefaults {

QVariant value(const QString& key);
void setValue(const QString& key, const QVariant& value);
void remove(const QString& key);
bool contains(const QString& key);
// The settings file, for messages and tests.
QString fileName();

} // namespace brevanto::utility::UserDefaults
