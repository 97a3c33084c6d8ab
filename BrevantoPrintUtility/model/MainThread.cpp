#include "BrevantoPrintUtility/model/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace brevanto::utility {

namespace {

// The application object that posts may go to: set by the first post for
// it, cleared as its destructor starts. Posts happen under the mutex, so
// none reaches an object being destroyed.
std::mutex postMutex;
QCoreApplication* postTarget = nullptr;
bool postTargetClosing = false;

void applicationClosing() {
    std::lock_guard lock(postMutex);
    postTargetClosing = true;
}

std::mutex workMutex;
std::condition_variable workEnded;
int workRunning = 0;

} // namespace

void postToMainThread(std::function<void()> work) {
    std::lock_guard lock(postMutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (app != postTarget) {
        postTarget = app;
        postTargetClosing = false;
        qAddPostRoutine(applicationClosing);
    }
    if (postTargetClosing) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void runInBackground(std::function<void()> work) {
    {
        std::lock_guard lock(workMutex);
        ++workRunning;
    }
    std::thread([work = std::move(work)]() mutable {
        {
            // What the work holds goes with it, before it counts as ended.
            std::function<void()> running;
            running.swap(work);
            running();
        }
        std::lock_guard lock(workMutex);
        --workRunning;
        workEnded.notify_all();
    }).detach();
}

bool waitForBackgroundWork(std::chrono::milliseconds bound) {
    std::unique_lock lock(workMutex);
    return workEnded.wait_for(lock, bound, [] { return workRunning == 0; });
}

} // namespace brevanto::utility
