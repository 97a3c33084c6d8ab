/*
 * Sends a test label's bytes straight to a printer over TCP, without a print queue.
 * parseRawTCPAddress() reduces a device URI to host and port, telling a connection of another kind
 * (notHere) from a badly written address (malformed). sendTestLabel() starts with it, then
 * resolves the host, connects and writes, blocking its caller throughout. It returns nothing on
 * success and a translated message for the user on failure; connection and write errors are also
 * logged with the system's reason.
 */
#include "BrevantoPrintUtility/setup/RawTCPSender.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"

namespace brevanto::utility {

namespace {

// Accepts digits only, from 1 to 65535. The limit of five characters keeps the sum at 99999 or
// less, so it can't overflow: "9100" gives 9100, while "0", "65536" and an empty text give
// nothing.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The bytes are compared as unsigned, since as negative chars the bytes of a non-ASCII name would
// count as below the space and be refused.
bool plainHost(std::string_view host) {
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (c <= ' ' || c == 0x7f || c == '[' || c == ']' || c == '@') return false;
    return true;
}

// Frees the resolver's list on every way out of sendTestLabel().
struct AddressList {
    addrinfo* list = nullptr;
    ~AddressList() {
        if (list) ::freeaddrinfo(list);
    }
};

// Closes the descriptor on every return; -1, which socket() gives on failure, means there is
// nothing to close.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

std::expected<RawTCPAddress, RawTCPAddressError> parseRawTCPAddress(std::string_view uri) {
    if (uri.starts_with("bonjour")) return std::unexpected(RawTCPAddressError::notHere);
    std::string_view rest = uri;
    // The scheme has to go before the cut at the next slash, or the slashes of "://" would end the
    // address there. A text without a scheme is accepted: "printer:9100/queue" becomes
    // "printer:9100".
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    if (const auto end = rest.find_first_of("/?#"); end != std::string_view::npos) rest = rest.substr(0, end);
    // Nothing left, or only colons, means the URI names no host, which counts as another kind of
    // connection and not as a typing error.
    if (rest.empty() || rest.find_first_not_of(':') == std::string_view::npos)
        return std::unexpected(RawTCPAddressError::notHere);

    RawTCPAddress address;
    std::string_view portText;
    bool hasPort = false;
    if (rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return std::unexpected(RawTCPAddressError::malformed);
        const std::string_view literal = rest.substr(1, close - 1);
        // Checks only the characters and that a colon is present, which refuses a bracketed name.
        // Whether the literal is a valid address is left to getaddrinfo().
        if (literal.empty() || literal.find(':') == std::string_view::npos ||
            literal.find_first_not_of("0123456789abcdefABCDEF:.%") != std::string_view::npos)
            return std::unexpected(RawTCPAddressError::malformed);
        address.host = std::string(literal);
        address.numericIPv6 = true;
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::unexpected(RawTCPAddressError::malformed);
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        const auto colon = rest.find(':');
        // More than one colon: an IPv6 literal without its brackets, whose
        // groups must not be taken for a host and a port.
        if (colon != std::string_view::npos && rest.find(':', colon + 1) != std::string_view::npos)
            return std::unexpected(RawTCPAddressError::malformed);
        const std::string_view host = rest.substr(0, colon);
        if (!plainHost(host)) return std::unexpected(RawTCPAddressError::malformed);
        address.host = std::string(host);
        if (colon != std::string_view::npos) {
            // hasPort is kept apart from the text so that "printer:" is refused for its empty
            // port, while "printer" keeps the default port of RawTCPAddress.
            portText = rest.substr(colon + 1);
            hasPort = true;
        }
    }
    if (hasPort) {
        const auto port = parsePort(portText);
        if (!port) return std::unexpected(RawTCPAddressError::malformed);
        address.port = *port;
    }
    return address;
}

std::optional<std::string> sendTestLabel(std::span<const std::uint8_t> bytes, const std::string& deviceURI,
                                         std::chrono::milliseconds timeout) {
    using localisation::Translator;
    const auto address = parseRawTCPAddress(deviceURI);
    if (!address) {
        if (address.error() == RawTCPAddressError::notHere)
            return Translator::tr("Test labels can't be sent to this kind of connection from here \u2014 create the "
                                  "printer and use Test Print.");
        return Translator::tr("Couldn\u2019t find the printer at that address.");
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is already digits, so no service name is looked up; an IPv6 literal likewise must
    // parse as it stands and never becomes a name lookup.
    hints.ai_flags = AI_NUMERICSERV | (address->numericIPv6 ? AI_NUMERICHOST : 0);
    AddressList found;
    const std::string port = std::to_string(address->port);
    if (::getaddrinfo(address->host.c_str(), port.c_str(), &hints, &found.list) != 0 || !found.list)
        return Translator::tr("Couldn\u2019t find the printer at that address.");

    const addrinfo* first = found.list;
    Socket socket{::socket(first->ai_family, first->ai_socktype | SOCK_CLOEXEC, first->ai_protocol)};
    if (socket.fd < 0) return Translator::tr("Couldn\u2019t open a connection.");
    // Bounds both the connection attempt and every write, so a printer that
    // stops taking data frees the worker again.
    timeval limit{};
    // Splits the milliseconds: 2500 gives 2 s and 500000 µs. A timeout of zero would mean no limit
    // at all to the socket.
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(socket.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    if (::connect(socket.fd, first->ai_addr, first->ai_addrlen) != 0) {
        // Saved at once, because building and writing the log line may change errno.
        const int error = errno;
        utilityLog("[RawTCPSender] connect to " + address->host + ":" + port + " failed: " + std::strerror(error));
        switch (error) {
        case ECONNREFUSED: return Translator::tr("The printer refused the connection. Check the address and port.");
        case ENETUNREACH:
        case EHOSTUNREACH: return Translator::tr("The printer’s network can’t be reached from this computer.");
        // A connection attempt that runs out of time lands here too.
        default: return Translator::tr("The printer didn\u2019t answer.");
        }
    }

    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the data, hence the loop and the offset. MSG_NOSIGNAL makes
        // a closed connection return EPIPE instead of raising SIGPIPE, which would by default end
        // the program.
        const ssize_t n = ::send(socket.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so a stale value is not reported.
            const int error = n < 0 ? errno : 0;
            utilityLog("[RawTCPSender] sending to " + address->host + ":" + port + " failed after " +
                       std::to_string(sent) + " bytes" + (error ? std::string(": ") + std::strerror(error) : ""));
            if (error == EPIPE || error == ECONNRESET)
                return Translator::tr("The printer closed the connection before the whole label was sent.");
            // This is how the send timeout set above shows itself on a blocking socket.
            if (error == EAGAIN || error == EWOULDBLOCK)
                return Translator::tr("The printer stopped taking data.");
            return Translator::tr("Sending to the printer failed.");
        }
        sent += static_cast<std::size_t>(n);
    }
    // The system has taken all the bytes; this doesn't confirm that the printer has received or
    // printed them.
    return std::nullopt;
}

} // namespace brevanto::utility
