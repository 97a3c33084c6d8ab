#pragma once
// The app's user defaults: QSettings in the XDG config folder
// ($XDG_CONFIG_HOME, default ~/.config) as Brevanto/BrevantoPrintColour.conf.
// Each call reads or writes the file through Qt's shared cache, so every part
// of the app sees the same values.
//
// QSettings opens the file itself, blocking and whole: before it may, the file
// is checked as the app's other readers check theirs (a regular file once
// links are followed, opened without blocking, of a bounded size). One that
// fails is never handed to QSettings and never written: the app runs on its
// defaults, keeping what it sets in memory until it quits.
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace brevanto::utility::UserDefaults {

QVariant value(const QString& key);
void setValue(const QString& key, const QVariant& value);
void remove(const QString& key);
bool contains(const QString& key);
// The settings file, for messages and tests.
QString fileName();

// Larger than any settings file the app writes (its presets included).
inline constexpr std::uintmax_t maxFileBytes = std::uintmax_t(8) << 20;

// Why the settings file is left alone (English, names the file), once it has
// been found unsound; none while it is used (or absent).
std::optional<QString> fault();

} // namespace brevanto::utility::UserDefaults
