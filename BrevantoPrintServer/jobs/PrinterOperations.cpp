/*
 * Answers Get-Printer-Attributes by resolving the target printer, refreshing the shared state when
 * there is a reachability check, and then encoding the reply from that state and the handler's
 * host, port and start time.
 */
#include "BrevantoPrintServer/jobs/PrinterOperations.h"

#include "BrevantoPrintServer/jobs/AttributeGroups.h"

namespace brevanto::server {

ipp::IPPOperation getPrinterAttributesOperation(PrinterState& state, ReachabilityCheck isReachable) {
    // The lambda refers to the state but owns the check, so only the state has to outlive the
    // returned operation.
    return [&state, isReachable = std::move(isReachable)](ipp::IPPOperationContext& ctx) {
        const model::PrinterConfig printer = ctx.handler.resolveTargetPrinter();
        if (isReachable) {
            if (isReachable(printer)) state.setState(PrinterState::State::idle, "none");
            else state.setState(PrinterState::State::stopped, "offline-report");
        }
        // The input points at the local printer, so the reply is encoded before this call returns.
        PrinterAttributesInput in;
        in.requestID = ctx.request.requestID;
        in.hostName = ctx.handler.hostname();
        in.port = ctx.handler.port();
        in.printerState = &state;
        in.printer = &printer;
        in.startTime = ctx.handler.startTime();
        in.hostHeader = ctx.handler.requestHost();
        return printerAttributes(in);
    };
}

void registerPrinterOperations(ipp::IPPOperations& operations, PrinterState& state, ReachabilityCheck isReachable) {
    operations.add(ipp::operation::getPrinterAttributes, getPrinterAttributesOperation(state, std::move(isReachable)));
}

} // namespace brevanto::server
