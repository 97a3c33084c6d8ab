/*
 * Holds the help topic for the whole process and emits topicChanged only when setTopic brings a
 * different one.
 */
#include "BrevantoPrintUtility/app/HelpRouter.h"

#include <QCoreApplication>

namespace brevanto::utility {

HelpRouter& HelpRouter::shared() {
    static HelpRouter* router = new HelpRouter(QCoreApplication::instance());
    return *router;
}

void HelpRouter::setTopic(const QString& topic) {
    if (topic_ == topic) return;
    topic_ = topic;
    Q_EMIT topicChanged(topic_);
}

} // namespace brevanto::utility
