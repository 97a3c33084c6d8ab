#pragma once
// What the sheets' tests share: a home of their own with the app's English
// tables, screenshots under Xvfb, and a check that every control can be
// found by its name and label.
#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>
#include <QtTest>

#include "BrevantoPrintUtility/app/tests/AppTestHome.h"

namespace brevanto::utility::test {

// The sheet's control of that object name (a warning names one missing).
template <class T>
T* child(QWidget* root, const char* name) {
    auto* w = root->findChild<T*>(QLatin1String(name));
    if (!w) qWarning("no %s", name);
    return w;
}

// Kept only under Xvfb (QT_QPA_PLATFORM=xcb), where fonts are real.
inline void screenshot(QWidget* w, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    QVERIFY(w->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
}

// Every button, field and slider has an object name and an accessible name,
// and a button's accessible name is its visible text.
inline void checkControlNames(QWidget* root) {
    for (auto* w : root->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QSlider*>(w);
        if (!control || w->parentWidget()->inherits("QLineEdit")) continue; // a field's own clear button
        QVERIFY2(!w->objectName().isEmpty(), qPrintable(w->metaObject()->className()));
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            QCOMPARE(b->accessibleName(), b->text());
        }
    }
}

} // namespace brevanto::utility::test
