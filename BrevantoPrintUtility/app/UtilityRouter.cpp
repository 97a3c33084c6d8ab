/*
 * Turns each request into a counter step and a signal with the new value, so two equal requests in
 * a row arrive as 1 and then 2.
 */
#include "BrevantoPrintUtility/app/UtilityRouter.h"

#include <QCoreApplication>

namespace brevanto::utility {

UtilityRouter& UtilityRouter::shared() {
    static UtilityRouter* router = new UtilityRouter(QCoreApplication::instance());
    return *router;
}

void UtilityRouter::requestSetup() { Q_EMIT setupRequestChanged(++setupRequest_); }

void UtilityRouter::requestJobs() { Q_EMIT jobsRequestChanged(++jobsRequest_); }

void UtilityRouter::requestFind() { Q_EMIT findRequestChanged(++findRequest_); }

} // namespace brevanto::utility
