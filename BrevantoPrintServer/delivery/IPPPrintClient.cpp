/*
 * Sends one document to a printer as an IPP request inside an HTTP POST and judges the answer.
 * JobSender::sendJob is the way in: Target::make turns the address into a target, sendIPPJob has
 * the request bytes built, and postIPP sends them and feeds what comes back to an
 * HTTPResponseReader. The reader is a state machine whose stage says what the next byte means, so
 * the answer may arrive split at any point. An address that can't be used gives no result at all,
 * while a failed connection or a refusal gives a DeliveryResult with a message.
 */
#include "BrevantoPrintServer/delivery/IPPPrintClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstdio>

#include "BrevantoPrintServer/delivery/ClientSupport.h"
#include "BrevantoPrintServer/delivery/LocalIdentity.h"
#include "platform/net/ClientStream.h"
#include "platform/text/Numbers.h"

namespace brevanto::server::IPPPrintClient {

namespace {

using clientsupport::deadlineAfter;
using clientsupport::trimmedWhiteSpace;

constexpr std::size_t receivePieceBytes = 65'536;
constexpr std::string_view headerEnd = "\r\n\r\n";

// Independent of the locale; bytes outside A to Z, those of UTF-8 text included, pass unchanged.
std::string lowercasedASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A whole-text integer with an optional sign, as the status and length
// fields are read.
template <typename T>
std::optional<T> parseSigned(std::string_view s, int base = 10) {
    // from_chars accepts "-" but not "+", so the plus is taken off here. A second sign is refused,
    // or "+-5" would read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The number must use up the whole text and fit T: "200x" and an overflowing value both give
    // none.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// RFC 3986 path characters, with "%" only as the start of an escape.
bool isURLPathText(std::string_view path) {
    constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
        if (allowed.find(c) != std::string_view::npos) continue;
        // The bound makes sure both digits exist, so a path ending in "%4" is refused. "?" and "#"
        // are refused as well, being in no allowed set.
        if (c == '%' && i + 2 < path.size() && isHexDigit(path[i + 1]) && isHexDigit(path[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// A host fit for an address: no characters that would change what the URL
// or the request means, and a ":" only in an IPv6 literal (with its scope).
bool isURLHostText(std::string_view host) {
    // The unsigned type matters: with a signed char, bytes of non-ASCII text would be negative and
    // fall under the <= 0x20 test.
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '[' || c == ']') return false;
    if (host.find(':') == std::string_view::npos) return true;
    // inet_pton knows no scope, so "fe80::1%eth0" is checked as "fe80::1".
    const std::string address(host.substr(0, host.find('%')));
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// The longest prefix of at most `max` bytes that ends on a character
// boundary, so a 16-bit length field always fits.
std::string_view fitted(std::string_view s, std::size_t max = 65'535) {
    if (s.size() <= max) return s;
    // s[end] is the first byte to be cut off. If it continues a character, the cut moves back to
    // where that character starts: a two-byte character at 65,534 and 65,535 is dropped whole,
    // leaving 65,534 bytes.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

// Writes the tag, the name's length as two bytes with the high one first, the name, then the value
// in the same way. "job-name" is preceded by 00 08. Text too long for the length field is
// shortened, since a wrapped length would make the printer misread everything after it.
void appendAttribute(std::vector<std::uint8_t>& out, std::uint8_t tag, std::string_view name, std::string_view value) {
    name = fitted(name);
    value = fitted(value);
    out.push_back(tag);
    out.push_back(static_cast<std::uint8_t>(name.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(name.size() & 0xFF));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(static_cast<std::uint8_t>(value.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(value.size() & 0xFF));
    out.insert(out.end(), value.begin(), value.end());
}

// The position returned counts from the start of bytes, not from `from`.
std::size_t find(std::span<const std::uint8_t> bytes, std::string_view what, std::size_t from = 0) {
    if (bytes.size() < what.size()) return std::string_view::npos;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find(what, from);
}

// The request line's path: the address's path without a trailing "/", "/"
// when nothing is left. It stays percent-encoded: decoding it would put
// blanks and raw bytes into the request line.
std::string requestPath(const HTTPURL& url) {
    std::string path = url.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path.empty() ? "/" : path;
}

std::string hostHeader(const HTTPURL& url) {
    // A host that passed Target::make has a ":" only as an IPv6 address, which needs its brackets
    // back to keep the port apart.
    const bool ipv6 = url.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + url.host + "]" : url.host) + ":" + numbers::toString(static_cast<int>(url.port));
}

} // namespace

// Splits the text step by step: scheme, then host part and path, then port. "host:8631/q" with an
// empty queue has no scheme, so it is plain; the host part is "host:8631", the path "/q", and the
// port 8631 replaces the default.
std::optional<Target> Target::make(std::string_view deviceURI, std::string_view queueText) {
    const std::string uri = trimmedWhiteSpace(deviceURI);
    if (uri.empty()) return std::nullopt;
    bool secure = false;
    std::string_view rest = uri;
    if (auto sep = rest.find("://"); sep != std::string_view::npos) {
        const std::string scheme = lowercasedASCII(rest.substr(0, sep));
        // Any other scheme, or none, means plain TCP.
        secure = scheme == "ipps" || scheme == "https";
        rest.remove_prefix(sep + 3);
    }
    std::string_view hostPart = rest;
    std::string path;
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        hostPart = rest.substr(0, slash);
        path = std::string(rest.substr(slash));
    }
    // A queue that isn't blank replaces the path from the URI, so "q" and "/q" both give "/q".
    if (const std::string queue = trimmedWhiteSpace(queueText); !queue.empty())
        path = queue.front() == '/' ? queue : "/" + queue;
    if (path.empty()) path = std::string(defaultPath);

    std::string host(hostPart);
    std::int64_t port = defaultPort;
    const auto colon = hostPart.rfind(':');
    // A host part ending in "]" is an IPv6 literal without a port; its last ":" belongs to the
    // address.
    if (colon != std::string_view::npos && hostPart.back() != ']') {
        // If no integer follows the colon, the host keeps it, and the host check below refuses
        // text such as "host:abc".
        if (auto number = parseSigned<std::int64_t>(hostPart.substr(colon + 1))) {
            port = *number;
            host = std::string(hostPart.substr(0, colon));
        }
    }
    if (host.empty()) return std::nullopt;
    // Must come before the cast to 16 bits, where 70000 would silently become port 4464.
    if (port < 0 || port > 65'535) return std::nullopt;

    std::string urlHost = host;
    // Brackets go for connecting but stay in `host` for printerURI. A host of nothing but brackets
    // ends up empty and is refused.
    urlHost.erase(0, urlHost.find_first_not_of("[]"));
    if (auto last = urlHost.find_last_not_of("[]"); last != std::string::npos) urlHost.erase(last + 1);
    else urlHost.clear();
    if (urlHost.empty() || !isURLHostText(urlHost) || !isURLPathText(path)) return std::nullopt;

    Target t;
    t.secure = secure;
    t.printerURI = std::string(secure ? "ipps" : "ipp") + "://" + host + ":" + numbers::toString(port) + path;
    t.httpURL = HTTPURL{secure ? "https" : "http", urlHost, static_cast<std::uint16_t>(port), path};
    return t;
}

std::vector<std::uint8_t> buildPrintJobRequest(std::span<const std::uint8_t> document, const Target& target,
                                               std::string_view jobName, std::string_view userName) {
    // In order: version 1.1, operation 0x0002 (Print-Job), the four-byte request id 1, and the tag
    // that opens the operation attributes. IPP wants the charset first and the natural language
    // second, so the order of the first two attributes below must stay.
    std::vector<std::uint8_t> out = {0x01, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01};
    appendAttribute(out, 0x47, "attributes-charset", "utf-8");
    appendAttribute(out, 0x48, "attributes-natural-language", "en");
    appendAttribute(out, 0x45, "printer-uri", target.printerURI);
    appendAttribute(out, 0x42, "requesting-user-name", userName.empty() ? std::string_view("user") : userName);
    appendAttribute(out, 0x42, "job-name", jobName.empty() ? std::string_view("Print Job") : jobName);
    appendAttribute(out, 0x49, "document-format", "application/octet-stream");
    // Ends the attributes. The document follows with no length of its own; the HTTP Content-Length
    // marks where it stops.
    out.push_back(0x03);
    out.insert(out.end(), document.begin(), document.end());
    return out;
}

std::vector<std::uint8_t> buildHTTPRequest(std::span<const std::uint8_t> ippRequest, const Target& target) {
    // Content-Length counts the IPP bytes only, not this head. Connection: close asks the printer
    // to hang up after answering, which also marks the end of an answer that states no length.
    const std::string head = "POST " + requestPath(target.httpURL) + " HTTP/1.1\r\n" +
                             "Host: " + hostHeader(target.httpURL) + "\r\n" +
                             "User-Agent: BrevantoPrint\r\n"
                             "Content-Type: application/ipp\r\n"
                             "Content-Length: " + numbers::toString(static_cast<std::uint64_t>(ippRequest.size())) +
                             "\r\n"
                             "Connection: close\r\n"
                             "\r\n";
    std::vector<std::uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), ippRequest.begin(), ippRequest.end());
    return out;
}

// Each pass consumes at least one byte or returns, and whatever a stage leaves goes to the next
// stage in the same call. One piece can therefore hold the header, several chunks and the end.
void HTTPResponseReader::add(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        switch (stage_) {
        // The separator may be split between two pieces, so the search steps back three bytes:
        // with 100 bytes held it starts at 97, not at 0.
        case Stage::head: {
            // A header block beyond the cap is not looked for: such a peer is
            // no printer worth waiting for.
            const std::size_t searchedFrom = head_.size() < headerEnd.size() ? 0 : head_.size() - (headerEnd.size() - 1);
            // Can't underflow: a head that reaches this size without a separator turns hopeless
            // and never gets here again.
            const std::size_t room = maxHeaderBytes + headerEnd.size() - head_.size();
            const std::size_t taken = std::min(room, bytes.size());
            head_.insert(head_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
            const auto end = find(head_, headerEnd, searchedFrom);
            if (end == std::string_view::npos) {
                if (head_.size() >= maxHeaderBytes + headerEnd.size()) stage_ = Stage::hopeless;
                bytes = bytes.subspan(taken);
                break;
            }
            // What came after the header end is the body's.
            const std::size_t bodyFrom = end + headerEnd.size();
            const std::size_t extra = head_.size() - bodyFrom;
            // Gives back the bytes past the separator. With 100 held, a piece of 50 and the
            // separator ending at 120, extra is 30, so 20 bytes are consumed and 30 remain for the
            // body.
            bytes = bytes.subspan(taken - extra);
            head_.resize(end);
            startBody(std::string_view(reinterpret_cast<const char*>(head_.data()), head_.size()));
            break;
        }
        case Stage::chunkLine: {
            // Takes up to and including the line feed, or the whole piece if there is none; line_
            // gathers the parts. A line feed without a carriage return before it doesn't end the
            // line.
            const auto lf = std::find(bytes.begin(), bytes.end(), std::uint8_t('\n'));
            const std::size_t taken = static_cast<std::size_t>(lf - bytes.begin()) + (lf == bytes.end() ? 0 : 1);
            line_.append(reinterpret_cast<const char*>(bytes.data()), taken);
            bytes = bytes.subspan(taken);
            if (line_.size() >= 2 && line_.ends_with("\r\n")) {
                line_.resize(line_.size() - 2);
                takeChunkLine();
            } else if (line_.size() > maxChunkLineBytes) {
                // Extensions without end: the body is what came so far.
                stage_ = Stage::done;
            }
            break;
        }
        case Stage::chunkData: {
            const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(left_, bytes.size()));
            keep(bytes.first(taken));
            bytes = bytes.subspan(taken);
            left_ -= taken;
            // keep() sets done when the body reaches its cap; without this exit a chunk ending
            // right there would overwrite it with chunkEnd.
            if (stage_ == Stage::done) break;
            if (body_.size() >= maxBodyBytes) {
                stage_ = Stage::done;
            } else if (left_ == 0) {
                stage_ = Stage::chunkEnd;
                left_ = 2; // the chunk's CR LF, not checked
            }
            break;
        }
        case Stage::chunkEnd: {
            const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(left_, bytes.size()));
            bytes = bytes.subspan(taken);
            left_ -= taken;
            if (left_ == 0) {
                // Only now does the chunk count as whole; finish() cuts the body back to this
                // point if the next one breaks off.
                committed_ = body_.size();
                stage_ = Stage::chunkLine;
            }
            break;
        }
        case Stage::sized: {
            const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(left_, bytes.size()));
            keep(bytes.first(taken));
            bytes = bytes.subspan(taken);
            left_ -= taken;
            if (left_ == 0) stage_ = Stage::done;
            break;
        }
        case Stage::untilClose:
            keep(bytes);
            bytes = {};
            if (body_.size() >= maxBodyBytes) stage_ = Stage::done;
            break;
        // These stages drop the rest of the piece and whatever is added later.
        case Stage::stuck:
        case Stage::done:
        case Stage::hopeless:
            return;
        }
    }
}

void HTTPResponseReader::startBody(std::string_view head) {
    // Only ASCII names and values are looked for, so bytes that are no
    // UTF-8 need no replacing: they can never match.
    std::vector<std::string_view> lines;
    // Cuts the head at each CR LF. There is always at least one line, so lines.front() below is
    // valid even for an empty head.
    for (std::string_view rest = head;;) {
        const auto crlf = rest.find("\r\n");
        lines.push_back(rest.substr(0, crlf));
        if (crlf == std::string_view::npos) break;
        rest.remove_prefix(crlf + 2);
    }

    std::vector<std::string_view> pieces;
    // Splits the status line at blanks and skips empty pieces, so with two blanks after the
    // version the code is still pieces[1].
    for (std::string_view rest = lines.front(); !rest.empty();) {
        const auto blank = rest.find(' ');
        if (blank != 0) pieces.push_back(rest.substr(0, blank));
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    const auto status = pieces.size() < 2 ? std::nullopt : parseSigned<int>(pieces[1]);
    if (!status) {
        stage_ = Stage::hopeless;
        return;
    }
    status_ = *status;

    std::optional<std::string> transferEncoding, contentLength;
    // Starts after the status line. Lines without a colon are passed over, and the last of several
    // headers with the same name wins.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = lowercasedASCII(lines[i].substr(0, colon));
        std::string value = trimmedWhiteSpace(lines[i].substr(colon + 1));
        if (name == "transfer-encoding") transferEncoding = std::move(value);
        else if (name == "content-length") contentLength = std::move(value);
    }
    // `head` and the views in `lines` point into head_, so nothing may read them from here on. The
    // two values used below are copies.
    head_ = {};

    // Tested first, because HTTP lets the chunked coding override a Content-Length.
    if (transferEncoding && lowercasedASCII(*transferEncoding).find("chunked") != std::string::npos) {
        stage_ = Stage::chunkLine;
        return;
    }
    if (contentLength) {
        if (auto length = parseSigned<std::int64_t>(*contentLength); length && *length >= 0) {
            // A longer length is cut to the cap. Zero must finish at once, since the sized stage
            // would wait for a byte that never comes. A length that is negative or no number falls
            // through to reading until the close.
            left_ = std::min<std::uint64_t>(static_cast<std::uint64_t>(*length), maxBodyBytes);
            stage_ = left_ == 0 ? Stage::done : Stage::sized;
            return;
        }
    }
    stage_ = Stage::untilClose;
}

void HTTPResponseReader::takeChunkLine() {
    // The size is the first piece that is not empty; extensions follow ";".
    std::string_view sizeText;
    for (std::string_view rest = line_;;) {
        const auto semi = rest.find(';');
        if (semi != 0 && !rest.empty()) {
            sizeText = rest.substr(0, semi);
            break;
        }
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    // Hexadecimal: "1A;name=x" gives "1A", a chunk of 26 bytes. Empty text gives none, like text
    // that is no number.
    const auto size = parseSigned<std::int64_t>(sizeText, 16);
    line_.clear();
    if (!size || *size < 0) {
        // Nothing more can be read as chunks: the body so far, at the close.
        stage_ = Stage::stuck;
        return;
    }
    // A zero size marks the last chunk; trailer lines after it are not read.
    if (*size == 0) {
        stage_ = Stage::done;
        return;
    }
    left_ = static_cast<std::uint64_t>(*size);
    stage_ = Stage::chunkData;
}

void HTTPResponseReader::keep(std::span<const std::uint8_t> bytes) {
    // The body never exceeds the cap, so this can't underflow. Bytes beyond the room are dropped,
    // yet callers still count them as consumed.
    const std::size_t room = maxBodyBytes - body_.size();
    body_.insert(body_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
    if (body_.size() >= maxBodyBytes) stage_ = Stage::done;
}

std::optional<HTTPResponse> HTTPResponseReader::response() const {
    // A body that runs until the close isn't done before its cap, so it normally comes from
    // finish() instead.
    if (stage_ != Stage::done) return std::nullopt;
    return HTTPResponse{status_, body_};
}

std::optional<HTTPResponse> HTTPResponseReader::finish() const {
    // A status is required; a sized body that fell short is still returned as far as it came.
    if (stage_ == Stage::head || stage_ == Stage::hopeless) return std::nullopt;
    // done is not among these, so a finished chunked answer returns its whole body, even one the
    // cap ended inside a chunk.
    const bool chunked = stage_ == Stage::chunkLine || stage_ == Stage::chunkData || stage_ == Stage::chunkEnd ||
                         stage_ == Stage::stuck;
    if (!chunked) return HTTPResponse{status_, body_};
    // A chunk counts once it has come whole.
    return HTTPResponse{status_, std::vector<std::uint8_t>(body_.begin(),
                                                           body_.begin() + static_cast<std::ptrdiff_t>(committed_))};
}

std::optional<HTTPResponse> parseHTTPResponse(std::span<const std::uint8_t> bytes, bool finished) {
    HTTPResponseReader reader;
    reader.add(bytes);
    return finished ? reader.finish() : reader.response();
}

std::optional<HTTPResponse> postIPP(std::span<const std::uint8_t> request, const Target& target, Seconds limit) {
    const HTTPURL& url = target.httpURL;
    if (url.host.empty()) return std::nullopt;
    // Each deadline is computed when its phase starts, so a limit of 10 seconds can add up to
    // about 30 for the whole call.
    auto stream = net::ClientStream::open(url.host, url.port, target.secure ? net::Security::tls : net::Security::plain,
                                          deadlineAfter(limit));
    if (!stream) return std::nullopt;
    if (!stream->sendAll(request, deadlineAfter(limit))) return std::nullopt;

    HTTPResponseReader reader;
    const auto deadline = deadlineAfter(limit);
    while (std::chrono::steady_clock::now() < deadline) {
        // Asked before every receive, so a complete answer returns without waiting for the peer to
        // close.
        if (auto response = reader.response()) return response;
        if (reader.hopeless()) return std::nullopt;
        // Gives a receive begun just before the deadline at least 100 ms; the loop condition still
        // prevents another one after it.
        const auto waitUntil = std::max(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        auto piece = stream->receive(receivePieceBytes, waitUntil);
        // Time ran out; finish() below makes what it can of the bytes so far.
        if (!piece && piece.error().kind == net::TcpFailure::timedOut) break;
        if (piece) reader.add(piece->bytes);
        // Any other receive error is treated like a close, so an answer that came before a broken
        // connection still counts.
        if (!piece || piece->closed) return reader.finish();
    }
    return reader.finish();
}

DeliveryResult sendIPPJob(std::span<const std::uint8_t> document, const Target& target, std::string_view jobName,
                          Seconds limit) {
    const auto request = buildHTTPRequest(buildPrintJobRequest(document, target, jobName, loginName()), target);
    const auto response = postIPP(request, target, limit);
    if (!response) return {false, "couldn't reach the printer"};
    if (response->status != 200) return {false, "the printer answered HTTP " + numbers::toString(response->status)};
    // An IPP answer starts with eight fixed bytes: version, status and request id.
    if (response->body.size() < 8) return {false, "the printer's answer wasn't IPP"};
    // The status is in bytes 2 and 3, high byte first: 04 06 gives 0x0406.
    const unsigned code = (static_cast<unsigned>(response->body[2]) << 8) | response->body[3];
    // IPP keeps 0x0000 to 0x00FF for success, so a job accepted with some attributes ignored
    // counts as sent.
    if (code > 0x00FF) {
        char text[64];
        std::snprintf(text, sizeof text, "the printer refused the job (IPP status 0x%04X)", code);
        return {false, text};
    }
    return {true, "sent " + numbers::toString(static_cast<std::uint64_t>(document.size())) + " bytes by IPP"};
}

std::optional<DeliveryResult> JobSender::sendJob(std::span<const std::uint8_t> data, std::string_view deviceURI,
                                                 std::string_view queue, std::string_view jobName, Seconds limit) {
    // No result here means the address is unusable and nothing was sent, which differs from a
    // failed delivery.
    const auto target = Target::make(deviceURI, queue);
    if (!target) return std::nullopt;
    return sendIPPJob(data, *target, jobName, limit);
}

} // namespace brevanto::server::IPPPrintClient
