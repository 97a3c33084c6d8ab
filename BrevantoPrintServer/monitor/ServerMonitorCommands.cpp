#include "BrevantoPrintServer/monitor/ServerMonitor.h"

namespace brevanto::server {

// The app's retry, cancel and reprint markers are obeyed here once their
// handling lands; until then every tick leaves the "commands" folder alone.
void ServerMonitor::handleCommandMarkers() {}

} // namespace brevanto::server
