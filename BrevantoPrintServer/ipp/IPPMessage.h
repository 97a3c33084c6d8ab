#pragma once
// IPP/2.0 requests as print clients send them in HTTP POST bodies (RFC 8010
// encoding). The decoder is deliberately lenient: it keeps neither groups nor
// value tags, never fails once the 8-byte header is there, and whatever does
// not parse as attributes is handed on as the document. Operations look their
// attributes up by name in the flat list.
//
// Bytes are carried in std::string (as platform/files reads and writes them).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::ipp {

// Delimiter and value tags the server reads and writes.
enum class Tag : std::uint8_t {
    operationAttributes = 0x01,
    jobAttributes = 0x02,
    endOfAttributes = 0x03,
    printerAttributes = 0x04,
    integer = 0x21,
    boolean = 0x22,
    enumeration = 0x23,
    resolution = 0x32,
    rangeOfInteger = 0x33,
    begCollection = 0x34,
    endCollection = 0x37,
    textWithoutLanguage = 0x41,
    nameWithoutLanguage = 0x42,
    keyword = 0x44,
    uri = 0x45,
    charset = 0x47,
    naturalLanguage = 0x48,
    mimeMediaType = 0x49,
    memberAttrName = 0x4A,
};

// Operation ids the server knows.
namespace operation {
inline constexpr std::uint16_t printJob = 0x0002;
inline constexpr std::uint16_t validateJob = 0x0004;
inline constexpr std::uint16_t createJob = 0x0005;
inline constexpr std::uint16_t sendDocument = 0x0006;
inline constexpr std::uint16_t cancelJob = 0x0008;
inline constexpr std::uint16_t getJobAttributes = 0x0009;
inline constexpr std::uint16_t getJobs = 0x000A;
inline constexpr std::uint16_t getPrinterAttributes = 0x000B;
inline constexpr std::uint16_t closeJob = 0x003B;
inline constexpr std::uint16_t identifyPrinter = 0x003C;
} // namespace operation

// The two status codes the server ever sends.
namespace status {
inline constexpr std::uint16_t successfulOK = 0x0000;
inline constexpr std::uint16_t clientErrorNotAuthorized = 0x0403;
} // namespace status

// One attribute value as it stood on the wire: an integer is its 4
// big-endian bytes, a keyword its UTF-8 bytes. Additional values and every
// part of a collection (begin, member names, member values, end) are separate
// entries that carry the name of the attribute before them.
struct IPPAttribute {
    std::string name;
    std::string value;
    bool operator==(const IPPAttribute&) const = default;
};

using IPPAttributes = std::vector<IPPAttribute>;

struct IPPRequest {
    std::uint8_t versionMajor = 0; // stored, never checked; replies say 2.0
    std::uint8_t versionMinor = 0;
    std::uint16_t operationID = 0;
    std::int32_t requestID = 0;    // echoed in the reply
    IPPAttributes attributes;      // message order, all groups together
    std::string document;          // the bytes after the attributes
};

// nullopt only when the body is shorter than the 8-byte header.
std::optional<IPPRequest> decodeIPPRequest(std::string_view body);
// Same, reusing the body's storage for the document (bodies may be large).
std::optional<IPPRequest> decodeIPPRequest(std::string&& body);

// Readers: each looks at the first attribute that matches and never fails.

// The first attribute named `name`, when its value is exactly 4 bytes
// (big-endian signed); a later attribute of that name is not tried.
std::optional<std::int32_t> integerAttribute(const IPPAttributes& attrs, std::string_view name);
// The first attribute named `name`: an empty value is absent, else true
// when its first byte is not 0.
std::optional<bool> booleanAttribute(const IPPAttributes& attrs, std::string_view name);
// A collection member's integer: the attribute right after the first
// attribute whose value is the member name, read as unsigned 32-bit.
std::optional<std::uint32_t> memberInteger(const IPPAttributes& attrs, std::string_view memberName);
// "job-id", else the number at the end of the "job-uri" path.
std::optional<std::int32_t> requestedJobID(const IPPAttributes& attrs);
// "media" (trimmed, possibly empty), else the PWG name of media-col's
// x-dimension and y-dimension, else nullopt.
std::optional<std::string> requestedMedia(const IPPAttributes& attrs);
// "copies" clamped to 1...999; 1 when absent or not 4 bytes.
int requestedCopies(const IPPAttributes& attrs);

// The longest job name kept, in bytes: IPP's bound for a name.
inline constexpr std::size_t maxJobNameBytes = 255;
// The name the client gave its job: "job-name", else "document-name". The
// name comes from the network and is shown in the history, notifications
// and logs, so it is made plain one-line text: invalid UTF-8 becomes U+FFFD,
// control characters and line separators become blanks, blanks at either
// end go, and it is cut to maxJobNameBytes at the end of a whole character.
// None when neither is there or nothing is left.
std::optional<std::string> requestedJobName(const IPPAttributes& attrs);
// The same cleaning of one name.
std::optional<std::string> plainJobName(std::string_view name);

// True when `text` is well-formed UTF-8.
bool isValidUTF8(std::string_view text);

} // namespace brevanto::ipp
