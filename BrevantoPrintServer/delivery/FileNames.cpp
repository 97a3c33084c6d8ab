/*
 * Derives file-name text from printer names and from the clock, and writes bytes to a file that
 * did not exist before. The name helpers keep no state and touch no disk. writeNewFile leaves the
 * choice of a free name to the kernel's exclusive create instead of looking first, so two threads
 * or processes can't both get the same one.
 */
#include "BrevantoPrintServer/delivery/FileNames.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "BrevantoPrintServer/delivery/Utf8.h"
#include "platform/files/Files.h"
#include "platform/text/Numbers.h"
#include "platform/text/Transliteration.h"

namespace brevanto::server {

std::string trimmedBlanks(std::string_view s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t");
    // Both positions are inclusive, hence the + 1: "  ab " gives b = 2 and e = 3, so two
    // characters.
    return std::string(s.substr(b, e - b + 1));
}

std::string sanitizedFileName(std::string_view text) {
    if (text.empty()) text = "PrintJob";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // next() moves i past one code point, so start to i spans its bytes and a kept character
        // is copied whole.
        std::size_t start = i;
        char32_t cp = utf8::next(text, i);
        bool keep = cp == '-' || cp == '_' || cp == ' ' || cp == '.' || (cp != utf8::invalid && text::isAlphanumeric(cp));
        if (keep) out.append(text.substr(start, i - start));
        else out.push_back('_');
    }
    if (trimmedBlanks(out).empty()) return "PrintJob";
    return out;
}

std::string keepAlphanumerics(std::string_view text) { return text::keepingAlphanumerics(text); }

std::string fileTimestamp(std::chrono::system_clock::time_point time) {
    std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[32];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return std::string(buf, n);
}

std::expected<std::string, files::FileError> writeNewFile(const std::filesystem::path& folder, std::string_view stem,
                                                     std::string_view extension,
                                                     std::span<const std::uint8_t> bytes) {
    constexpr int maxCounter = 9999;
    for (int counter = 1; counter <= maxCounter; ++counter) {
        std::string name(stem);
        if (counter > 1) {
            // Appended piece by piece: g++ 12 -O3 warns falsely (-Wrestrict)
            // about "-" + a string.
            name += '-';
            name += numbers::toString(counter);
        }
        name += extension;
        auto path = folder / name;
        // O_EXCL makes the check and the creation one step, and a symbolic link under that name
        // counts as taken too. Only EEXIST leads to the next counter; other errors end the search.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(files::makeError(path, errno, "Cannot create the file"));
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A write of 0 bytes is treated as an I/O error, or the loop could spin without
            // progress.
            if (n <= 0) {
                int err = n < 0 ? errno : EIO;
                ::close(fd);
                ::unlink(path.c_str());
                return std::unexpected(files::makeError(path, err, "Cannot write the file"));
            }
            done += static_cast<std::size_t>(n);
        }
        // Some file systems report a failed write only at close, so success is declared after it.
        if (::close(fd) != 0 && errno != EINTR) {
            int err = errno;
            ::unlink(path.c_str());
            return std::unexpected(files::makeError(path, err, "Cannot write the file"));
        }
        return name;
    }
    // Reached when the plain name and -2 to -9999 are all taken; the error names the plain one.
    return std::unexpected(files::makeError(folder / (std::string(stem) + std::string(extension)), EEXIST,
                                            "Cannot create the file"));
}

} // namespace brevanto::server
