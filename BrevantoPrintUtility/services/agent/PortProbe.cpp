/*
 * Makes one TCP connection attempt to an IPv4 address and reports whether it was accepted;
 * serverPortAnswers aims it at the server's own port.
 */
#include "BrevantoPrintUtility/services/agent/PortProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "shared-model/Edition.h"

namespace brevanto::utility {

bool portAnswers(const std::string& ipv4Address, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only dotted numeric addresses pass; a host name such as "localhost" yields false without a
    // connection attempt.
    if (::inet_pton(AF_INET, ipv4Address.c_str(), &address.sin_addr) != 1) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool serverPortAnswers() { return portAnswers(serverProbeHost, static_cast<std::uint16_t>(model::Edition::ippPort)); }

} // namespace brevanto::utility
