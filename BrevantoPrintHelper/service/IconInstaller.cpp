/*
 * Writes a printer's icon into a root-owned folder and deletes it again. installIcon checks the
 * name and data, creates missing folders, opens the folder once and judges that descriptor, then
 * writes a temporary file and renames it to the final name. Readers of the final name therefore
 * see the old icon or the complete new one. removeIcons applies the same ownership test before it
 * deletes.
 */
#include "BrevantoPrintHelper/service/IconInstaller.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include <glib.h>

namespace brevanto::helper {

namespace {

// Closes the descriptor on each of the many return paths; a failed open leaves -1, which is
// skipped.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
};

// Creates each missing folder of the path as root's, 0755.
std::optional<std::string> createFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0755) == 0) {
            // mkdir's mode is cut by the umask (0755 under 077 becomes 0700), so the mode is set
            // again. Folders that already exist are left as they are.
            if (::chmod(partial.c_str(), 0755) != 0 || ::chown(partial.c_str(), 0, 0) != 0) return std::strerror(errno);
        } else if (errno != EEXIST) {
            return std::strerror(errno);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> installIcon(const std::string& folder, const std::string& fileName,
                                       const std::string& data) {
    if (!isValidIconFileName(fileName)) return "invalid icon file name";
    if (data.empty() || data.size() > maxIconBytes || !isValidIconData(data)) return "not a valid icon file";
    if (auto error = createFolders(folder)) return "couldn't create " + folder + ": " + *error;

    const std::string insecure = folder + " isn\u2019t a secure root-owned folder";
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.fd < 0) return insecure;
    struct stat st {};
    // Mode 0755 passes, while 0775 is refused because its group could swap files in the folder.
    if (::fstat(dir.fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return insecure;

    gchar* uuid = g_uuid_string_random();
    // The temporary file lies in the same folder because a rename can't cross file systems.
    const std::string temp = ".tmp-" + std::string(uuid);
    g_free(uuid);
    {
        Fd file(::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.fd < 0) return "couldn't write the icon: " + std::string(std::strerror(errno));
        std::size_t written = 0;
        while (written < data.size()) {
            ssize_t n = ::write(file.fd, data.data() + written, data.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Saved first, since unlinkat may overwrite errno.
                const int e = errno;
                ::unlinkat(dir.fd, temp.c_str(), 0);
                return "couldn't write the icon: " + std::string(std::strerror(e));
            }
            written += static_cast<std::size_t>(n);
        }
        int failed = 0;
        // Mode and owner are set before the rename, so the icon never appears under its final name
        // while still unreadable to others.
        if (::fchmod(file.fd, 0644) != 0 || ::fchown(file.fd, 0, 0) != 0) failed = errno;
        if (!failed && ::renameat(dir.fd, temp.c_str(), dir.fd, fileName.c_str()) != 0) failed = errno;
        if (failed) {
            ::unlinkat(dir.fd, temp.c_str(), 0);
            return "couldn't put the icon in place (errno " + std::to_string(failed) + ")";
        }
    }
    return std::nullopt;
}

void removeIcons(const std::string& folder, const std::string& queueName) {
    // The name becomes part of a file name below, so an invalid one must not get that far.
    if (!isValidQueueName(queueName)) return;
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.fd < 0) return;
    struct stat st {};
    if (::fstat(dir.fd, &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH))) return;
    // Results are ignored because a queue may have either icon or none.
    for (const char* extension : {".png", ".icns"}) ::unlinkat(dir.fd, (queueName + extension).c_str(), 0);
}

} // namespace brevanto::helper
