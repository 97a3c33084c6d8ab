#pragma once
// Grabs of the sheets and views for build/artifacts/screenshots/: named
// after the view, and under Xvfb (QT_QPA_PLATFORM=xcb) with real fonts and
// frames; offscreen runs keep theirs with an "-offscreen" suffix.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace brevanto::utility::test {

inline bool saveScreenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    const QString file = QStringLiteral(BREVANTO_SCREENSHOT_DIR "/") + name +
                         (xcb ? QString() : QStringLiteral("-offscreen")) + QStringLiteral(".png");
    return widget->grab().save(file);
}

} // namespace brevanto::utility::test
