#pragma once
// The IPP operations that answer from the printer state and the attribute
// groups, registered into the dispatcher's operation table at start-up.
#include <functional>

#include "BrevantoPrintServer/ipp/IPPHandler.h"
#include "BrevantoPrintServer/jobs/PrinterState.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

// Whether the printer answers now (its device attached, its address
// connecting). Called on the connection's thread; it may block briefly.
using ReachabilityCheck = std::function<bool(const model::PrinterConfig&)>;

// Get-Printer-Attributes: the printer the path names; the server-wide state
// set to idle/"none" when it is reachable, else stopped/"offline-report";
// then the whole printer group. Without a check the state is reported as the
// job roads left it.
ipp::IPPOperation getPrinterAttributesOperation(PrinterState& state, ReachabilityCheck isReachable);

// Adds Get-Printer-Attributes to `operations`. `state` must outlive them.
void registerPrinterOperations(ipp::IPPOperations& operations, PrinterState& state,
                               ReachabilityCheck isReachable = {});

} // namespace brevanto::server
