#include "BrevantoPrintUtility/app/UserDefaults.h"

#include <QSettings>

namespace brevanto::utility::UserDefaults {

namespace {

QSettings open() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brevanto"),
                     QStringLiteral("BrevantoPrintColour"));
}

} // namespace

QVariant value(const QString& key) { return open().value(key); }

void setValue(const QString& key, const QVariant& value) {
    QSettings s = open();
    s.setValue(key, value);
    s.sync();
}

void remove(const QString& key) {
    QSettings s = open();
    s.remove(key);
    s.sync();
}

bool contains(const QString& key) { return open().contains(key); }

QString fileName() { return open().fileName(); }

} // namespace brevanto::utility::UserDefaults
