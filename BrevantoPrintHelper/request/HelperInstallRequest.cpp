/*
 * Encodes an install request as JSON, decodes it again and judges its contents. fromJSON settles
 * only size, structure, value types and Base64, so a decoded request is not yet an acceptable one:
 * isValid must still pass before its fields are acted on. isValid combines the free functions
 * above it, each judging one text without shared state, and adds the rules that tie fields
 * together, such as an icon file name matching its queue.
 */
#include "BrevantoPrintHelper/request/HelperInstallRequest.h"

#include <algorithm>
#include <array>

#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "BrevantoPrintHelper/request/PPDShape.h"
#include "platform/json/Json.h"
#include "platform/text/Base64.h"
#include "platform/text/Transliteration.h"
#include "platform/text/Unicode.h"

namespace brevanto::helper {

namespace {

using json::Json;

// Counts what a reader sees as characters: "e" followed by a combining accent is two scalars but
// counts once.
std::size_t characterCount(std::string_view text) { return text::graphemeClusters(text).size(); }

// Compares bytes, which is sound only for an ASCII set; a byte of a multi-byte character is then
// never found. Empty text passes, so callers check the length themselves.
bool allScalarsIn(std::string_view text, std::string_view set) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return set.find(c) != std::string_view::npos; });
}

// Covers the C0 controls, DEL with the C1 controls, and the Unicode line and paragraph separators,
// which also break a line.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

} // namespace

bool isValidQueueName(std::string_view name) {
    // Every allowed character is one byte, so bytes are characters here.
    if (name.empty() || name.size() > 127 || !allScalarsIn(name, queueNameCharacters)) return false;
    if (name.front() == '-' || name == "." || name == "..") return false;
    return true;
}

bool isValidModelName(std::string_view model) {
    if (model.empty() || model.size() > maxModelBytes || model.front() == '/') return false;
    // The <= lets a last segment after a final slash be looked at too. For "a/..", the first pass
    // takes "a" and moves start to 2; the second takes ".." and refuses the name.
    for (std::size_t start = 0; start <= model.size();) {
        const std::size_t slash = std::min(model.find('/', start), model.size());
        const std::string_view segment = model.substr(start, slash - start);
        if (segment == "." || segment == "..") return false;
        start = slash + 1;
    }
    auto scalars = text::unicodeScalars(model);
    if (!scalars || scalars->empty()) return false;
    // Needed beside the byte limit: 300 ASCII letters fit in 1023 bytes but are too many
    // characters.
    const std::size_t n = characterCount(model);
    if (n < 1 || n > 255) return false;
    return std::all_of(scalars->begin(), scalars->end(), [](char32_t c) {
        return text::isAlphanumeric(c) || c == U'-' || c == U'.' || c == U'/' || c == U'_';
    });
}

bool hasAllowedURIScheme(std::string_view uri) {
    static constexpr std::array<std::string_view, 8> schemes = {"ipp", "ipps", "socket", "lpd",
                                                                "usb", "dnssd", "http", "https"};
    std::string_view first;
    std::size_t start = 0;
    // Skips empty pieces: in "::ipp:x" the colons at 0 and 1 move start to 2, and the piece up to
    // the colon at 5 is "ipp". Text without a colon is taken whole.
    while (start <= uri.size()) {
        const std::size_t colon = std::min(uri.find(':', start), uri.size());
        if (colon > start) {
            first = uri.substr(start, colon - start);
            break;
        }
        start = colon + 1;
    }
    if (first.empty()) return false;
    const std::string lower = text::lowercased(first);
    return std::find(schemes.begin(), schemes.end(), lower) != schemes.end();
}

bool isValidIconFileName(std::string_view name) {
    if (!allScalarsIn(name, queueNameCharacters)) return false;
    if (name.size() < 6 || name.size() > 128) return false;
    if (name.front() == '.' || name.find("..") != std::string_view::npos) return false;
    std::string lower(name);
    // Shifts only A to Z, so the result does not depend on the locale.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return lower.ends_with(".icns") || lower.ends_with(".png");
}

bool isIconFileNameOf(std::string_view fileName, std::string_view queueName) {
    // The queue name must match in exact case, and the rest must be the extension alone: for queue
    // "Office", "Office.PNG" passes while "Office-2.png" leaves "-2.png" and fails.
    if (!fileName.starts_with(queueName)) return false;
    std::string extension(fileName.substr(queueName.size()));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return extension == ".png" || extension == ".icns";
}

bool isValidIconData(std::string_view data) {
    static constexpr std::string_view png = "\x89PNG\r\n\x1A\n";
    return data.starts_with(png) || data.starts_with("icns");
}

bool isValidQueueText(std::string_view text) {
    if (text.size() > maxQueueTextBytes) return false;
    auto scalars = text::unicodeScalars(text);
    return scalars && std::none_of(scalars->begin(), scalars->end(), isControl);
}

bool isOurDeviceURI(std::string_view uri) {
    if (uri.size() > maxDeviceURIBytes || !uri.starts_with(ourDeviceURIPrefix) || uri.size() == ourDeviceURIPrefix.size())
        return false;
    // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7F).
    return std::all_of(uri.begin(), uri.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::optional<std::string> HelperInstallRequest::toJSON() const {
    Json j = Json::object();
    j["queueName"] = queueName;
    j["description"] = description;
    j["location"] = location;
    j["deviceURI"] = deviceURI;
    j["shared"] = shared;
    j["model"] = model;
    j["previousQueueName"] = previousQueueName;
    j["ppd"] = ppd;
    j["usbSerial"] = usbSerial;
    j["usbBackendQueue"] = usbBackendQueue;
    if (iconFileName) j["iconFileName"] = *iconFileName;
    // JSON strings hold Unicode text, so arbitrary icon bytes need an encoding.
    if (iconData) j["iconData"] = text::base64(*iconData);
    return json::writeCompactExactly(j);
}

std::optional<HelperInstallRequest> HelperInstallRequest::fromJSON(std::string_view bytes) {
    // Checked before parsing, so oversized input costs no parse. A 4 MiB icon becomes 5,592,408
    // Base64 characters, which with a 1 MiB PPD still fits.
    if (bytes.size() > maxRequestBytes) return std::nullopt;
    auto parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& j = *parsed;
    HelperInstallRequest r;
    // Shared by both lambdas: any failure clears it and nothing sets it again, so a partly filled
    // request is never returned.
    bool ok = true;
    auto required = [&](const char* key, std::string& into) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) ok = false;
        else into = it->get<std::string>();
    };
    // An absent key is fine, but a present one must be a string; an explicit null fails the
    // request.
    auto optional = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end()) return std::nullopt;
        if (!it->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return it->get<std::string>();
    };
    required("queueName", r.queueName);
    required("description", r.description);
    required("location", r.location);
    required("deviceURI", r.deviceURI);
    required("model", r.model);
    required("previousQueueName", r.previousQueueName);
    required("ppd", r.ppd);
    required("usbSerial", r.usbSerial);
    required("usbBackendQueue", r.usbBackendQueue);
    if (auto it = j.find("shared"); it == j.end() || !it->is_boolean()) ok = false;
    else r.shared = it->get<bool>();
    r.iconFileName = optional("iconFileName");
    if (auto encoded = optional("iconData")) {
        r.iconData = text::base64Decoded(*encoded);
        if (!r.iconData) ok = false;
    }
    if (!ok) return std::nullopt;
    return r;
}

bool HelperInstallRequest::isValid() const {
    if (!isValidQueueName(queueName)) return false;
    if (!isValidModelName(model)) return false;
    // Only queues that print to this server: a queue pointing elsewhere is
    // not this system's to make, nor one of ours to repoint.
    if (!hasAllowedURIScheme(deviceURI) || !isOurDeviceURI(deviceURI)) return false;
    if (!previousQueueName.empty() && !isValidQueueName(previousQueueName)) return false;
    if (!usbBackendQueue.empty() && !isValidQueueName(usbBackendQueue)) return false;
    // Both or neither. The block below tests only iconFileName before dereferencing iconData, so
    // it relies on this line.
    if (iconFileName.has_value() != iconData.has_value()) return false;
    if (iconFileName) {
        // Named after its queue, so a request can only ever place the icon of
        // the queue it installs.
        if (!isValidIconFileName(*iconFileName) || !isIconFileNameOf(*iconFileName, queueName)) return false;
        if (iconData->empty() || iconData->size() > maxIconBytes || !isValidIconData(*iconData)) return false;
    }
    // What else reaches root's lpadmin: the queue's two
    // texts and a PPD of exactly the shape this system generates.
    if (!isValidQueueText(description) || !isValidQueueText(location)) return false;
    if (!ppd.empty() && !isAcceptedPPD(ppd)) return false;
    return true;
}

} // namespace brevanto::helper
