#pragma once
// GoogleTest cases that need Qt's event loop: one application object for the
// test process, and a wait that keeps the loop turning.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <functional>

namespace brevanto::test {

inline QCoreApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "UtilityServices_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Turns the event loop until `condition` holds or `limit` passed; its last answer.
inline bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    qtApplication();
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Turns the event loop for `span`.
inline void pumpFor(std::chrono::milliseconds span) {
    pumpUntil([] { return false; }, span);
}

} // namespace brevanto::test
