#pragma once
// Loopback listeners and collected log lines for the delivery tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BrevantoPrintServer/delivery/DeliveryLog.h"
#include "BrevantoPrintServer/delivery/Transports.h"
#include "platform/testing/LoopbackPort.h"

namespace brevanto::server::testsupport {

// The shared loopback port (refuses connections until listen()) that can
// also read one connection to its end.
class LoopbackPort : public brevanto::test::LoopbackPort {
public:
    LoopbackPort() = default;
    ~LoopbackPort() {
        if (reader_.joinable()) reader_.join();
    }

    void listen(int backlog = 4) { brevanto::test::LoopbackPort::listen(backlog); }

    // Listens and reads one connection to its end in the background.
    void receiveOne() {
        listen();
        reader_ = std::thread([this] {
            int c = ::accept(fd(), nullptr, nullptr);
            if (c < 0) return;
            std::uint8_t buf[65536];
            ssize_t n;
            while ((n = ::read(c, buf, sizeof buf)) > 0) {
                std::lock_guard lock(mu_);
                received_.insert(received_.end(), buf, buf + n);
            }
            ::close(c);
        });
    }
    std::vector<std::uint8_t> received() {
        if (reader_.joinable()) reader_.join();
        std::lock_guard lock(mu_);
        return received_;
    }

private:
    std::thread reader_;
    std::mutex mu_;
    std::vector<std::uint8_t> received_;
};

class LogLines {
public:
    LogFunction function() {
        return [this](const std::string& line) {
            std::lock_guard lock(mu_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mu_);
        return lines_;
    }
    bool contains(const std::string& line) {
        auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    std::size_t countStartingWith(const std::string& prefix) {
        auto l = lines();
        return static_cast<std::size_t>(
            std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.starts_with(prefix); }));
    }

private:
    std::mutex mu_;
    std::vector<std::string> lines_;
};

// Stands in for the LPD client, which is built on its own.
struct RecordingLPD : LPDJobSender {
    std::string host, queue, jobName;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> data;
    Seconds limit{0};
    DeliveryResult sendJob(std::span<const std::uint8_t> d, std::string_view h, std::uint16_t p, std::string_view q,
                           std::string_view j, Seconds l) override {
        data.assign(d.begin(), d.end());
        host = h, port = p, queue = q, jobName = j, limit = l;
        return {true, "lpd ok"};
    }
};

// A folder "ro" in `parent` that others may enter but not write to (for
// steps run as nobody); `parent` is opened up for them as well.
inline std::filesystem::path readOnlyFolderIn(const std::filesystem::path& parent) {
    ::chmod(parent.c_str(), 0755);
    auto folder = parent / "ro";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
    return folder;
}

inline std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

} // namespace brevanto::server::testsupport
