#pragma once
// The install request the configuration app sends to the privileged helper,
// and every rule by which the helper judges it before anything runs as root.
// One definition for both programs: the app builds and encodes requests with
// it, the helper decodes and judges them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::helper {

// The characters of a queue name: ASCII letters, digits, ".", "_" and "-".
inline constexpr std::string_view queueNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";

inline constexpr std::size_t maxIconBytes = 4 * 1024 * 1024;
inline constexpr std::size_t maxPPDBytes = 1024 * 1024;
// Description and location travel to the queue as IPP text of at most this
// many bytes.
inline constexpr std::size_t maxQueueTextBytes = 1023;
// A device URI and a model travel to lpadmin as one argument each; CUPS
// takes URIs of at most 1023 bytes.
inline constexpr std::size_t maxDeviceURIBytes = 1023;
inline constexpr std::size_t maxModelBytes = 1023;
// The whole encoded request: a PPD and a Base64 icon at their limits, with room
// for the other fields.
inline constexpr std::size_t maxRequestBytes = 8 * 1024 * 1024;

struct HelperInstallRequest {
    std::string queueName;
    std::string description;
    std::string location;
    std::string deviceURI;
    bool shared = false;
    std::string model;
    std::string previousQueueName;
    std::string ppd;
    std::string usbSerial;
    std::string usbBackendQueue;
    std::optional<std::string> iconFileName;
    std::optional<std::string> iconData; // the icon's bytes (Base64 on the wire)

    // The request as one JSON object (UTF-8); the icon fields are left out
    // when absent. None when a text is not valid UTF-8 (it would not reach
    // the helper as written).
    std::optional<std::string> toJSON() const;
    // None when the bytes are not a JSON object with the ten required keys of
    // the right types, an icon that is not strict Base64, or more than
    // maxRequestBytes.
    static std::optional<HelperInstallRequest> fromJSON(std::string_view bytes);

    // The helper's judgement of the whole request.
    bool isValid() const;

    friend bool operator==(const HelperInstallRequest&, const HelperInstallRequest&) = default;
};

// 1 to 127 characters of queueNameCharacters; never "." or "..", and never a
// leading "-" (the queue tools would read the name as an option).
bool isValidQueueName(std::string_view name);
// 1 to 255 characters (at most maxModelBytes bytes), each a letter, mark or
// number of any script or one of "-", ".", "/", "_"; no leading "/" and no
// "." or ".." between slashes, so it never names a path outside the print
// service's models.
bool isValidModelName(std::string_view model);
// The text before the first ":" (empty pieces dropped), lower-cased, is one of
// ipp, ipps, socket, lpd, usb, dnssd, http, https.
bool hasAllowedURIScheme(std::string_view uri);
bool isValidIconFileName(std::string_view name);
// Whether the icon file name is the queue's name with ".png" or ".icns"
// (any case).
bool isIconFileNameOf(std::string_view fileName, std::string_view queueName);
// A PNG signature, or at least four bytes starting with "icns".
bool isValidIconData(std::string_view data);
// Valid UTF-8 of at most maxQueueTextBytes without control characters.
bool isValidQueueText(std::string_view text);
// Whether a queue with this device URI is one this system installed: the
// server's printer URI on this machine (ourDeviceURIPrefix and a printer id)
// of at most maxDeviceURIBytes, in printable ASCII without blanks.
bool isOurDeviceURI(std::string_view uri);

} // namespace brevanto::helper
