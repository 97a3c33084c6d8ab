/*
 * Wraps serverLog in a lambda without captures, so copies share no state.
 */
#include "BrevantoPrintServer/delivery/DeliveryLog.h"

#include "BrevantoPrintServer/history/ServerLog.h"

namespace brevanto::server {

LogFunction serverLogFunction() {
    return [](const std::string& line) { serverLog(line); };
}

} // namespace brevanto::server
