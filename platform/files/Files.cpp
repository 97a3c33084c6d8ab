/*
 * Reads, writes, links and lists files with POSIX calls, and works out the user's home and
 * configuration folders. Failed file calls come back as a FileError that makeError builds from the
 * path and errno, so errno is saved before a cleanup call can change it. atomicWrite and
 * atomicLink prepare a temporary name in the target's own folder and end with a rename, so a
 * reader sees the old file or the new one. removeAbandonedTemporaries later finds such names when
 * a crash left them behind. The readers of regular files share openRegularFile for their checks.
 */
#include "platform/files/Files.h"
#include "platform/files/Replace.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevanto::files {

namespace fs = std::filesystem;

// Code 0 stands for a failure without an errno; the message then ends after the path.
FileError makeError(const fs::path& path, int code, std::string_view what) {
    std::string msg(what);
    msg += " ";
    msg += path.string();
    if (code != 0) {
        msg += ": ";
        msg += std::strerror(code);
    }
    return FileError{path, code, std::move(msg)};
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// errno holds the reason and part of the bytes may already be written.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

void fsyncDirectory(const fs::path& dir) {
    // A bare file name has an empty parent path, which means the current folder. Failures are
    // ignored: the new name is already in place by then.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// ".<name>.tmp-XXXXXX" beside `path`, the template mkostemp fills in.
std::string temporaryTemplate(const fs::path& path) {
    // Built by appending: g++ 12 at -O3 reports a false -Wrestrict overlap
    // for "." + std::string.
    std::string name = ".";
    // "/x/history.json" gives "/x/.history.json.tmp-XXXXXX". It must be the same folder, because
    // rename cannot cross file systems, and isWriteTemporaryName relies on this form.
    name += path.filename().string();
    name += ".tmp-XXXXXX";
    return (path.parent_path() / name).string();
}

} // namespace

std::expected<void, FileError> atomicWrite(const fs::path& path, std::string_view bytes, unsigned mode) {
    return atomicWrite(path, bytes, mode, Durability::synced);
}

// Mode, bytes and sync go to the temporary file before the rename, so the target does not show a
// half-written state. Without Durability::synced the replacement is just as atomic for other
// processes, but a power cut may lose it or leave it empty.
std::expected<void, FileError> atomicWrite(const fs::path& path, std::string_view bytes, unsigned mode,
                                           Durability durability) {
    const fs::path dir = path.parent_path();
    const bool synced = durability == Durability::synced;
    std::string tmpl = temporaryTemplate(path);
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(makeError(path, errno, "Cannot create a temporary file for"));
    auto fail = [&](const char* what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        return std::unexpected(makeError(path, err, what));
    };
    // mkostemp makes the file with mode 0600; fchmod then sets the mode asked for, regardless of
    // the umask.
    if (::fchmod(fd, mode) != 0) return fail("Cannot set the mode of");
    if (!writeAll(fd, bytes)) return fail("Cannot write");
    if (synced && ::fsync(fd) != 0) return fail("Cannot flush");
    // From here on fd must not be closed again, so the failures below clean up without fail().
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return std::unexpected(makeError(path, err, "Cannot close"));
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return std::unexpected(makeError(path, err, "Cannot replace"));
    }
    // The rename changes the folder, which needs a sync of its own for the new name to survive a
    // power cut.
    if (synced) fsyncDirectory(dir);
    return {};
}

std::expected<void, FileError> atomicLink(const fs::path& existing, const fs::path& path) {
    // A free temporary name: mkostemp makes the file, which goes again at
    // once so that link() can take the name (it never replaces a file). A
    // writer racing for the same name makes link() fail, never overwrite.
    std::string tmpl = temporaryTemplate(path);
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(makeError(path, errno, "Cannot create a temporary file for"));
    ::close(fd);
    ::unlink(tmpl.c_str());
    if (::link(existing.c_str(), tmpl.c_str()) != 0) return std::unexpected(makeError(path, errno, "Cannot link"));
    // The existing file may have been streamed out without a sync (a job's
    // command file is); the new name must not outlive a power cut as an
    // empty or short file, so its bytes go to the disk before the name
    // takes its place, as atomicWrite's would.
    const int fileFd = ::open(tmpl.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fileFd >= 0 && ::fdatasync(fileFd) == 0;
    const int syncError = errno;
    if (fileFd >= 0) ::close(fileFd);
    if (!synced) {
        ::unlink(tmpl.c_str());
        return std::unexpected(makeError(path, syncError, "Cannot sync"));
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return std::unexpected(makeError(path, err, "Cannot replace"));
    }
    fsyncDirectory(path.parent_path());
    return {};
}

std::expected<void, FileError> createNewFile(const fs::path& path, std::string_view bytes, unsigned mode) {
    // O_EXCL makes this fail with EEXIST when the name is taken, even by a dangling link. The
    // unlink after a failed write therefore concerns a file that this call made, not one that was
    // there before.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(makeError(path, errno, "Cannot create"));
    // The umask may have narrowed the mode; it is never wider than asked.
    (void)::fchmod(fd, mode);
    const bool written = writeAll(fd, bytes);
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (written && closed) return {};
    ::unlink(path.c_str());
    return std::unexpected(makeError(path, !written ? writeError : closeError, "Cannot write"));
}

bool isWriteTemporaryName(std::string_view name) {
    constexpr std::string_view marker = ".tmp-";
    constexpr std::size_t suffix = 6; // mkostemp's XXXXXX
    // The shortest match has 1 + 1 + 5 + 6 = 13 characters: in ".a.tmp-Ab12Cd" the marker is
    // looked for at 13 - 6 - 5 = 2. Testing the length first keeps that subtraction from wrapping.
    if (name.size() < 1 + 1 + marker.size() + suffix || name.front() != '.') return false;
    return name.substr(name.size() - suffix - marker.size(), marker.size()) == marker;
}

// olderThan has to be longer than a live writer may leave its temporary file untouched, or the
// file would vanish before that writer's rename. A folder that cannot be listed counts as 0
// removed.
std::size_t removeAbandonedTemporaries(const fs::path& dir, std::chrono::seconds olderThan) {
    auto entries = listDirectory(dir);
    if (!entries) return 0;
    const auto now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    for (const auto& e : *entries) {
        if (!e.isRegularFile || !isWriteTemporaryName(e.name) || now - e.modified <= olderThan) continue;
        if (::unlink(e.path.c_str()) == 0) ++removed;
    }
    return removed;
}

// Reads to the end with no limit on the size and no check of the file's type, unlike
// readRegularFile.
std::expected<std::string, FileError> readFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(makeError(path, errno, "Cannot open"));
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return std::unexpected(makeError(path, err, "Cannot read"));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

namespace {

// A regular file opened for reading as readRegularFile opens one, closed
// with the object; its size with it.
struct OpenRegularFile {
    int fd = -1;
    std::uintmax_t size = 0;
    OpenRegularFile() = default;
    OpenRegularFile(const OpenRegularFile&) = delete;
    // The source is left with -1, so its destructor does not close the descriptor that moved here.
    OpenRegularFile(OpenRegularFile&& o) noexcept : fd(std::exchange(o.fd, -1)), size(o.size) {}
    ~OpenRegularFile() {
        if (fd >= 0) ::close(fd);
    }
};

std::expected<OpenRegularFile, FileError> openRegularFile(const fs::path& path) {
    OpenRegularFile file;
    // O_NOFOLLOW refuses a link as the last part of the path. O_NONBLOCK keeps the open from
    // hanging on a FIFO without a writer, which the type check then refuses.
    file.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) return std::unexpected(makeError(path, errno, "Cannot open"));
    struct stat st {};
    // Asks the descriptor and not the path, so type and size belong to the file being read even if
    // the name is replaced meanwhile.
    if (::fstat(file.fd, &st) != 0) return std::unexpected(makeError(path, errno, "Cannot read"));
    if (!S_ISREG(st.st_mode)) return std::unexpected(makeError(path, EINVAL, "Not a regular file:"));
    file.size = static_cast<std::uintmax_t>(st.st_size);
    return file;
}

} // namespace

std::expected<std::string, FileError> readRegularFile(const fs::path& path, std::uintmax_t maxBytes) {
    auto opened = openRegularFile(path);
    if (!opened) return std::unexpected(opened.error());
    const int fd = opened->fd;
    // Tested before reserve, so an oversized file costs no memory. A file of exactly maxBytes
    // passes.
    if (opened->size > maxBytes) return std::unexpected(makeError(path, EFBIG, "Too large:"));
    std::string out;
    out.reserve(static_cast<std::size_t>(opened->size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(makeError(path, errno, "Cannot read"));
        }
        if (n == 0) break;
        // The file may have grown since fstat, so the limit is tested again on what really
        // arrives.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes)
            return std::unexpected(makeError(path, EFBIG, "Too large:"));
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::expected<std::string, FileError> readRegularFileFollowingLinks(const fs::path& path, std::uintmax_t maxBytes) {
    // A link that leads nowhere is read as itself, and refused as a link.
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    auto bytes = readRegularFile(ec ? path : target, maxBytes);
    if (bytes || ec || target == path) return bytes;
    // The error names the file asked for, not where its links led.
    FileError error = std::move(bytes.error());
    // For a link /a/x to /b/y, "Cannot open /b/y: ..." becomes "Cannot open /a/x: ...".
    if (const auto at = error.message.find(target.string()); at != std::string::npos)
        error.message.replace(at, target.string().size(), path.string());
    error.path = path;
    return std::unexpected(std::move(error));
}

std::expected<FileTail, FileError> readRegularFileTail(const fs::path& path, std::uintmax_t tailBytes) {
    auto opened = openRegularFile(path);
    if (!opened) return std::unexpected(opened.error());
    const int fd = opened->fd;
    FileTail tail;
    tail.size = opened->size;
    // Of 1000 bytes with tailBytes 300, the last 300 are read from offset 700; a file shorter than
    // tailBytes is read whole. Bytes appended after the open are left out, and tail.size stays the
    // size seen at the open.
    const std::uintmax_t want = std::min(tailBytes, tail.size);
    tail.bytes.resize(static_cast<std::size_t>(want));
    std::size_t done = 0;
    while (done < tail.bytes.size()) {
        const ssize_t n = ::pread(fd, tail.bytes.data() + done, tail.bytes.size() - done,
                                  static_cast<off_t>(tail.size - want + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(makeError(path, errno, "Cannot read"));
        }
        if (n == 0) break; // cut short meanwhile
        done += static_cast<std::size_t>(n);
    }
    tail.bytes.resize(done);
    return tail;
}

std::expected<void, FileError> appendFile(const fs::path& path, std::string_view bytes, unsigned mode) {
    // O_APPEND puts each write at the end as it is at that moment. When writeAll needs several
    // writes, those of another process may land in between.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(makeError(path, errno, "Cannot open"));
    bool ok = writeAll(fd, bytes);
    int err = errno;
    ::close(fd);
    if (!ok) return std::unexpected(makeError(path, err, "Cannot append to"));
    return {};
}

// Works from the top down: for a/b/c it first calls itself for a/b. Folders made on the way get
// the same mode, less the umask; existing ones keep theirs.
std::expected<void, FileError> createDirectories(const fs::path& path, unsigned mode) {
    if (path.empty()) return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return std::unexpected(makeError(path, ENOTDIR, "Cannot create the folder"));
    }
    fs::path parent = path.parent_path();
    // The root is its own parent and would otherwise recurse without end.
    if (!parent.empty() && parent != path) {
        auto r = createDirectories(parent, mode);
        if (!r) return r;
    }
    // Another process may have made the folder since the stat, which is no failure.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return std::unexpected(makeError(path, errno, "Cannot create the folder"));
    return {};
}

fs::path homeDirectory() {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::path("/");
}

std::string expandTilde(std::string_view path) {
    // Just a "~" alone or before a slash is replaced; "~bob/x" comes back as it was.
    if (path == "~") return homeDirectory().string();
    if (path.starts_with("~/")) return (homeDirectory() / std::string(path.substr(2))).string();
    return std::string(path);
}

std::string expandTildeAndUser(std::string_view path) {
    if (!path.starts_with("~") || path == "~" || path.starts_with("~/")) return expandTilde(path);
    const std::size_t slash = path.find('/');
    // "~bob/x" has its slash at 4, so substr(1, 3) gives "bob"; without a slash the whole rest is
    // the name.
    const std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown user gives 0 with found null, and an entry too large for the buffer gives an
    // error; both return the path unchanged. The strings in pw point into buffer, which must live
    // until the result is built.
    if (::getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found || !pw.pw_dir)
        return std::string(path);
    if (slash == std::string_view::npos) return pw.pw_dir;
    return (fs::path(pw.pw_dir) / std::string(path.substr(slash + 1))).string();
}

fs::path configurationDirectory() {
    fs::path base;
    // A relative value is ignored, as the XDG rules ask. The folder is named here but not created.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && x[0] == '/') base = x;
    else base = homeDirectory() / ".local" / "share";
    return base / "Brevanto" / "BrevantoPrintColour";
}

std::expected<std::vector<DirectoryEntry>, FileError> listDirectory(const fs::path& dir, bool followLinks) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(makeError(dir, ec.value(), "Cannot list"));
    std::vector<DirectoryEntry> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(makeError(dir, ec.value(), "Cannot list"));
        const auto& de = *it;
        DirectoryEntry e;
        e.name = de.path().filename().string();
        e.path = de.path();
        struct stat st {};
        // stat describes what a link leads to, lstat the link itself, which is neither a folder
        // nor a regular file. If the call fails, as for a dangling link with followLinks, the
        // entry is still listed, with its name and path alone filled in.
        if ((followLinks ? ::stat(de.path().c_str(), &st) : ::lstat(de.path().c_str(), &st)) == 0) {
            e.isDirectory = S_ISDIR(st.st_mode);
            e.isRegularFile = S_ISREG(st.st_mode);
            e.size = static_cast<std::uintmax_t>(st.st_size);
            e.modified = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        }
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace brevanto::files
