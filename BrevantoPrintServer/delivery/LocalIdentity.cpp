/*
 * Asks the operating system for the name of the process's real user and for the host name,
 * returning empty text on failure.
 */
#include "BrevantoPrintServer/delivery/LocalIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace brevanto::server {

std::string loginName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return found->pw_name;
}

std::string systemHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name) != 0) return {};
    // A cut-off name may come without its terminator.
    name[HOST_NAME_MAX] = '\0';
    return name;
}

} // namespace brevanto::server
