/*
 * Forwards each line from the printing library to the shared server log, looked up per line, not
 * at installation.
 */
#include "BrevantoPrintServer/history/PrintingLogHook.h"

#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrinting/core/BrevantoPrintingLog.h"

namespace brevanto::server {

void installPrintingLogHook() {
    printing::BrevantoPrintingLog::setHandler([](std::string_view line) { ServerLog::shared().log(line); });
}

} // namespace brevanto::server
