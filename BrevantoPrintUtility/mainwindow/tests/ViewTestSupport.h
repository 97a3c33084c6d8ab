#pragma once
// Helpers of the main window's widget tests: screenshots under Xvfb and
// pixel looks.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

namespace brevanto::utility::test {

// Under Xvfb (QT_QPA_PLATFORM=xcb, real fonts) keeps a PNG of the widget in
// the build's screenshot folder; offscreen it does nothing.
inline bool screenshot(QWidget* w, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    return w->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

inline QImage image(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

inline bool near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `top` at `alpha` over `below`.
inline QColor over(QColor top, qreal alpha, QColor below) {
    auto mix = [alpha](int t, int b) { return int(t * alpha + b * (1 - alpha) + 0.5); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

} // namespace brevanto::utility::test
