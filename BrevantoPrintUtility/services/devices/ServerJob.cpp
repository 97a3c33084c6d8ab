/*
 * Builds a Print-Job request for one printer, posts it to the local server and turns the answer
 * into an outcome. Each step can end it early: no address means refused before anything is sent,
 * no response means unreachable, and only HTTP 200 with a successful IPP status gets as far as the
 * job state, which picks printed, held or failed.
 */
#include "BrevantoPrintUtility/services/devices/ServerJob.h"

#include "BrevantoPrintServer/delivery/IPPPrintClient.h"
#include "BrevantoPrintServer/delivery/LocalIdentity.h"
#include "BrevantoPrintServer/ipp/IPPMessage.h"
#include "platform/text/Numbers.h"

namespace brevanto::utility {

namespace {

// RFC 8011's job-state values that the server's answer can carry.
constexpr std::int32_t jobHeld = 4;
constexpr std::int32_t jobStopped = 6;
constexpr std::int32_t jobCompleted = 9;

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

std::optional<std::string> serverPrinterURI(const std::string& printerID, std::uint16_t port) {
    if (printerID.empty()) return std::nullopt;
    for (unsigned char c : printerID)
        if (!unreserved(c)) return std::nullopt;
    return "ipp://localhost:" + numbers::toString(static_cast<std::uint64_t>(port)) + "/ipp/print/" + printerID;
}

ServerJobOutcome submitServerJob(std::span<const std::uint8_t> document, const std::string& printerID,
                                 const std::string& jobName, std::uint16_t port, std::chrono::milliseconds limit) {
    namespace client = server::IPPPrintClient;
    const auto uri = serverPrinterURI(printerID, port);
    auto target = uri ? client::Target::make(*uri, "") : std::nullopt;
    if (!target) return {ServerJobOutcome::Kind::refused};
    // The server listens on every address; loopback is always among them,
    // whatever "localhost" resolves to first.
    target->httpURL.host = "127.0.0.1";
    const auto request =
        client::buildHTTPRequest(client::buildPrintJobRequest(document, *target, jobName, server::loginName()), *target);
    const auto response = client::postIPP(request, *target, server::Seconds(limit));
    if (!response) return {ServerJobOutcome::Kind::unreachable};
    // An IPP message begins with eight fixed bytes: version, status code and request id. The size
    // check also keeps the two indexed reads below in range.
    if (response->status != 200 || response->body.size() < 8) return {ServerJobOutcome::Kind::refused};
    // The status code is big-endian in bytes 2 and 3: 0x04 and 0x06 give 0x0406, above the
    // successful range and so refused, while 0x0001 passes.
    const unsigned code = (static_cast<unsigned>(response->body[2]) << 8) | response->body[3];
    if (code > 0x00FF) return {ServerJobOutcome::Kind::refused};
    const auto answer = ipp::decodeIPPRequest(
        std::string_view(reinterpret_cast<const char*>(response->body.data()), response->body.size()));
    // Stays empty when the answer cannot be decoded or has no job-state. An empty optional equals
    // none of the three constants, so it ends as refused, like any other state.
    const auto state = answer ? ipp::integerAttribute(answer->attributes, "job-state") : std::nullopt;
    if (state == jobCompleted) return {ServerJobOutcome::Kind::printed};
    if (state == jobHeld) return {ServerJobOutcome::Kind::held};
    if (state == jobStopped) return {ServerJobOutcome::Kind::failed};
    return {ServerJobOutcome::Kind::refused};
}

} // namespace brevanto::utility
