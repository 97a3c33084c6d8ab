#pragma once
// The IPP client: one IPP/1.1 Print-Job request per job, over HTTP/1.1 on
// plain TCP or TLS, its answer read into the success flag and message that
// delivery records. It asks nothing else of the printer, watches no job,
// keeps no connection and retries nothing (delivery retries).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/delivery/DeliveryResult.h"
#include "BrevantoPrintServer/delivery/Transports.h"

namespace brevanto::server::IPPPrintClient {

inline constexpr std::uint16_t defaultPort = 631;
inline constexpr std::string_view defaultPath = "/ipp/print";

// An answer is outside input: the header block, and the part of the body
// that is kept, have caps. A Print-Job answer is a few hundred bytes.
inline constexpr std::size_t maxHeaderBytes = 64 * 1024;
inline constexpr std::size_t maxBodyBytes = 1024 * 1024;

// Where the request goes, as parsed components of the HTTP address.
struct HTTPURL {
    std::string scheme;        // "http" or "https"
    std::string host;          // without brackets
    std::uint16_t port = 0;
    std::string path;          // percent-encoded, as written
    bool operator==(const HTTPURL&) const = default;
};

struct Target {
    std::string printerURI; // "ipp(s)://host:port/path", host as written
    HTTPURL httpURL;
    bool secure = false;
    bool operator==(const Target&) const = default;

    // None when the device URI gives no host, or no address can be formed
    // (a port outside 0…65535, a path that is not URL path text).
    static std::optional<Target> make(std::string_view deviceURI, std::string_view queueText);
};

struct HTTPResponse {
    int status = 0;
    std::vector<std::uint8_t> body;
    bool operator==(const HTTPResponse&) const = default;
};

// The Print-Job request (IPP/1.1 binary encoding, request-id 1) with the job
// bytes as its document.
std::vector<std::uint8_t> buildPrintJobRequest(std::span<const std::uint8_t> document, const Target& target,
                                               std::string_view jobName, std::string_view userName);

// The HTTP POST carrying an IPP request: headers, empty line, request.
std::vector<std::uint8_t> buildHTTPRequest(std::span<const std::uint8_t> ippRequest, const Target& target);

// Reads an HTTP response from the bytes received so far: the first header
// block's status code and the body, decoded from chunks, cut to its
// Content-Length, or up to the close. With `finished` off, none means more
// bytes are needed; with it on, the function makes the best of what came.
// A body is never kept past maxBodyBytes: once that much has come, it is the
// answer.
std::optional<HTTPResponse> parseHTTPResponse(std::span<const std::uint8_t> bytes, bool finished);

// Posts the request and reads the answer; connecting, sending and receiving
// each have the limit. None when nothing usable came back.
std::optional<HTTPResponse> postIPP(std::span<const std::uint8_t> request, const Target& target, Seconds limit);

DeliveryResult sendIPPJob(std::span<const std::uint8_t> document, const Target& target, std::string_view jobName,
                          Seconds limit);

// The IPP connection of the installed transports.
class JobSender final : public IPPJobSender {
public:
    std::optional<DeliveryResult> sendJob(std::span<const std::uint8_t> data, std::string_view deviceURI,
                                          std::string_view queue, std::string_view jobName, Seconds limit) override;
};

} // namespace brevanto::server::IPPPrintClient
