// Apart from the other socket code: the kernel's tcp_info, with the count of
// acknowledged bytes, comes from <linux/tcp.h>, which does not mix with the C
// library's <netinet/tcp.h>.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

#include "platform/net/SocketInternal.h"

namespace brevanto::net::detail {

std::optional<std::uint64_t> bytesAcknowledged(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    // A kernel older than the field gives a shorter structure.
    if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return std::nullopt;
    return info.tcpi_bytes_acked;
}

} // namespace brevanto::net::detail
