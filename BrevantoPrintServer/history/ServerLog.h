#pragma once
// The one log of the print server (and of the configuration app, which points
// the printing library's log hook here). Each call writes the message to the
// system log at once and appends "<ISO-8601 ms UTC> <message>\n" to server.log
// in the configuration directory on the log's own queue, so a caller never
// waits for the disk.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <sys/types.h>

#include "platform/dispatch/Dispatch.h"
#include "platform/log/SystemLog.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

class ServerLog {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::string_view subsystem = "com.brevanto.print.server";
    static constexpr std::string_view category = "server";
    static constexpr std::string_view queueLabel = "com.brevanto.print.serverlog";
    static constexpr std::string_view fileName = "server.log";
    // A file larger than this (not equal) is cut down to its last keepBytes.
    static constexpr std::uintmax_t rotateAbove = 1'000'000;
    static constexpr std::uintmax_t keepBytes = 500'000;

    // `directory` is created (with its parents) on the first append; the
    // clock is read on the caller's thread for each line's timestamp.
    explicit ServerLog(std::filesystem::path directory, WallClock now = {});
    ~ServerLog(); // appends what was already submitted
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    // The process's log over the configuration directory, created on first use.
    static ServerLog& shared();

    // Writes one message; never fails, never blocks on the file.
    void log(std::string_view message);

    // Waits until every line submitted so far has been appended (tests,
    // orderly shutdown).
    void flush();

    std::filesystem::path filePath() const { return directory_ / fileName; }

private:
    void append(const std::string& line);
    bool openFile(const std::filesystem::path& path);
    void closeFile();
    void rotate(const std::filesystem::path& path);

    std::filesystem::path directory_;
    // server.log as last opened, used on the queue only; -1 when not open.
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    WallClock now_;
    log::SystemLog systemLog_;
    std::once_flag directoryOnce_;
    std::unique_ptr<dispatch::SerialQueue> queue_;
};

// The plain text form of one value of a serverLog call: texts unchanged,
// numbers in locale-free decimal, errors by their description, a typed
// error (anything with a text `message`) by that message.
template <class T>
std::string logText(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
        return value ? std::string(value) : std::string("(null)");
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<V, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        return numbers::toString(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_integral_v<V>) {
        return numbers::toString(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_floating_point_v<V>) {
        return numbers::toString(static_cast<double>(value));
    } else if constexpr (std::is_base_of_v<std::exception, V>) {
        return value.what();
    } else if constexpr (std::is_same_v<V, std::error_code> || std::is_same_v<V, std::error_condition>) {
        return value.message();
    } else if constexpr (std::is_same_v<V, std::exception_ptr>) {
        if (!value) return "unknown error";
        try {
            std::rethrow_exception(value);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "unknown error";
        }
    } else if constexpr (std::is_same_v<V, std::filesystem::path>) {
        return value.string();
    } else if constexpr (requires { { value.message } -> std::convertible_to<std::string_view>; }) {
        return std::string(std::string_view(value.message));
    } else if constexpr (requires { { value.message() } -> std::convertible_to<std::string_view>; }) {
        return std::string(std::string_view(value.message()));
    } else if constexpr (std::is_enum_v<V>) {
        return logText(static_cast<std::underlying_type_t<V>>(value));
    } else {
        static_assert(sizeof(V) == 0, "serverLog: no text form for this type");
    }
}

// The message of a serverLog call: each value's text, joined by one blank.
template <class... Args>
std::string logMessage(const Args&... values) {
    std::string message;
    bool first = true;
    ((message += (first ? "" : " "), message += logText(values), first = false), ...);
    return message;
}

// serverLog("[Print] job", 12, "failed:", error) logs "[Print] job 12 failed: <description>".
template <class... Args>
void serverLog(const Args&... values) {
    ServerLog::shared().log(logMessage(values...));
}

} // namespace brevanto::server
