#include "BrevantoPrintUtility/model/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace brevanto::utility {

void postToMainThread(std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace brevanto::utility
