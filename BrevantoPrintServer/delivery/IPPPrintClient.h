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

// Reads an HTTP response as its bytes come in: the first header block's
// status code and the body, decoded from chunks, cut to its Content-Length,
// or up to the close. Every byte is looked at once, and what is kept has a
// bound whatever the peer sends: the header block (maxHeaderBytes), the body
// (maxBodyBytes: once that much has come, it is the answer) and one chunk-size
// line with its extensions (maxChunkLineBytes: a longer one ends the body
// where it is).
class HTTPResponseReader {
public:
    static constexpr std::size_t maxChunkLineBytes = 4096;

    // Takes the next bytes received; bytes after a complete answer are left.
    void add(std::span<const std::uint8_t> bytes);
    // The answer once it is complete.
    std::optional<HTTPResponse> response() const;
    // The best that can be made of what came, at the close.
    std::optional<HTTPResponse> finish() const;
    // No answer can come of these bytes (no header end within the cap, or no
    // status code): reading on is of no use.
    bool hopeless() const { return stage_ == Stage::hopeless; }

private:
    enum class Stage { head, chunkLine, chunkData, chunkEnd, sized, untilClose, stuck, done, hopeless };
    void startBody(std::string_view head);
    void takeChunkLine();
    void keep(std::span<const std::uint8_t> bytes); // into the body, up to its cap

    Stage stage_ = Stage::head;
    std::vector<std::uint8_t> head_;
    std::string line_;
    int status_ = 0;
    std::vector<std::uint8_t> body_;
    std::uint64_t left_ = 0;     // of the chunk, the chunk's line end, or the sized body
    std::size_t committed_ = 0;  // of the body, in chunks that came whole
};

// The reader's answer to `bytes` as they stand: with `finished` off, none
// means more bytes are needed; with it on, the best of what came.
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
