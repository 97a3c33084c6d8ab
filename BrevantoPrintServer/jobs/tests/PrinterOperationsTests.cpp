/*
 * Runs the get-printer-attributes operation directly, with no listener, and reads the encoded
 * reply back through CUPS's own parser, so the checks see what a CUPS client would decode. The
 * fixture first writes a document with one printer into a temporary home. A test then puts the
 * shared PrinterState into a known state, makes the operation with or without a reachability
 * check, and compares the reply. Where the check may change the state, the test also looks at the
 * PrinterState itself.
 */
#include "BrevantoPrintServer/jobs/PrinterOperations.h"

#include <gtest/gtest.h>

#include "BrevantoPrintServer/testsupport/CupsIPP.h"
#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::server {
namespace {

// The printer-state, its reason and the printer name of a reply.
struct Seen {
    std::string state, reason, name;
};

// An attribute the reply lacks reads as an empty string, so a test fails on the comparison instead
// of on a null pointer.
Seen readReply(const std::string& bytes) {
    const cupsreply::Reply r = cupsreply::readWithCups(bytes);
    auto value = [&](std::string_view name) { return r.find(name) ? r.find(name)->values : std::string(); };
    return {value("printer-state"), value("printer-state-reasons"), value("printer-name")};
}

class GetPrinterAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        model::PrinterConfigDocument doc;
        model::PrinterConfig p;
        p.id = "front";
        p.name = "Front Desk Labels";
        doc.printers = {p};
        ASSERT_TRUE(files::createDirectories(store.directory()));
        ASSERT_TRUE(files::atomicWrite(store.fileURL(), doc.encode()));
        context->configStore = &store;
    }

    std::string call(ipp::IPPOperation& op) {
        ipp::IPPHandler handler(context, "Front Desk");
        ipp::IPPRequest request;
        request.operationID = ipp::operation::getPrinterAttributes;
        request.requestID = 12;
        const ipp::DeviceIdentity identity;
        ipp::IPPOperationContext ctx{request, identity, handler};
        return op(ctx);
    }

    // Declaration order matters: the temporary home must exist before the store is built, and it
    // goes last.
    test::TempHome home;
    model::ConfigStore store{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
    std::shared_ptr<ipp::IPPServiceContext> context = std::make_shared<ipp::IPPServiceContext>();
    PrinterState state;
};

TEST_F(GetPrinterAttributes, anUnreachablePrinterStopsTheServerWideStateEvenWhilePrinting) {
    state.setState(PrinterState::State::processing, "printing");
    std::vector<std::string> asked;
    auto op = getPrinterAttributesOperation(state, [&](const model::PrinterConfig& p) {
        asked.push_back(p.id);
        // The printer answers as unreachable, which must win over the "processing" set above.
        return false;
    });
    const Seen seen = readReply(call(op));
    EXPECT_EQ(asked, std::vector<std::string>{"front"});
    EXPECT_EQ(seen.state, "stopped");
    EXPECT_EQ(seen.reason, "offline-report");
    EXPECT_EQ(seen.name, "Front Desk Labels");
    // The shared state has changed too, not just this one reply.
    EXPECT_EQ(state.state(), PrinterState::State::stopped);
}

TEST_F(GetPrinterAttributes, aReachablePrinterMakesItIdle) {
    state.setState(PrinterState::State::stopped, "offline-report");
    auto op = getPrinterAttributesOperation(state, [](const model::PrinterConfig&) { return true; });
    const Seen seen = readReply(call(op));
    EXPECT_EQ(seen.state, "idle");
    EXPECT_EQ(seen.reason, "none");
    EXPECT_EQ(state.reason(), "none");
}

TEST_F(GetPrinterAttributes, withoutACheckTheStateIsReportedAsItIs) {
    state.setState(PrinterState::State::processing, "printing");
    // An empty check leaves nothing to overrule the state, so "processing" survives the call.
    auto op = getPrinterAttributesOperation(state, {});
    const Seen seen = readReply(call(op));
    EXPECT_EQ(seen.state, "processing");
    EXPECT_EQ(seen.reason, "printing");
}

TEST_F(GetPrinterAttributes, registrationFillsTheOperationTable) {
    ipp::IPPOperations ops;
    registerPrinterOperations(ops, state);
    EXPECT_NE(ops.find(ipp::operation::getPrinterAttributes), nullptr);
    // Registration adds its own operation and leaves get-jobs to others.
    EXPECT_EQ(ops.find(ipp::operation::getJobs), nullptr);
}

} // namespace
} // namespace brevanto::server
