#pragma once
// The last step of the print road: the printer's custom commands put around
// the job's bytes, and the bytes delivered over the printer's connection —
// USB, network or Bonjour, a Bluetooth serial port, or a new file in a
// folder — with retries for the connections that can recover by themselves.
// Every operation runs on the caller's thread and blocks it, waits included;
// nothing is kept between calls and nothing is thrown.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/delivery/DeliveryLog.h"
#include "BrevantoPrintServer/delivery/DeliveryResult.h"
#include "BrevantoPrintServer/delivery/JobActionLog.h"
#include "BrevantoPrintServer/delivery/Transports.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

using Bytes = std::vector<std::uint8_t>;

namespace ConnectionType {
inline constexpr std::string_view usb = "USB";
inline constexpr std::string_view network = "Network";
inline constexpr std::string_view bonjour = "Bonjour";
inline constexpr std::string_view bluetooth = "Bluetooth";
inline constexpr std::string_view pdf = "PDF";
inline constexpr std::string_view rawToFile = "RawToFile";
} // namespace ConnectionType

// The job a delivery is for, as its log lines name it and as a network
// printer is told its name.
struct DeliveredJob {
    // An IPP job: "job 12", named as the action log has it.
    DeliveredJob(std::int32_t jobID);
    // A job of the history sent again, which has no IPP job: "reprint of
    // Order 55" for what = "reprint of", named as its record is.
    static DeliveredJob resend(std::string_view what, std::string_view recordName);

    std::int32_t id = 0;
    std::string label;
    std::optional<std::string> name; // the action log's when none
};

class PrinterDelivery {
public:
    using Sleeper = std::function<void(Seconds)>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    struct Options {
        Transports transports = Transports::current();
        Sleeper sleep;          // a plain thread sleep when empty
        LogFunction log;        // the server log when empty
        WallClock now;          // the system clock when empty (RawToFile names)
        JobActionLog* actionLog = nullptr; // JobActionLog::shared() when null
    };

    static constexpr Seconds firstRetryWait{1.5};
    static constexpr Seconds laterRetryWait{3.0};
    static constexpr int standardAttempts = 3;

    PrinterDelivery();
    explicit PrinterDelivery(Options options);

    // The printer's "customCommand" actions, sorted by order (stable), their
    // unescaped "command" texts in front of ("before") or behind (any other
    // timing) the payload.
    Bytes wrapCustomCommands(const model::PrinterConfig& printer, std::span<const std::uint8_t> payload,
                             const DeliveredJob& job) const;

    // One attempt over the printer's connection, with its log line.
    DeliveryResult transmit(std::span<const std::uint8_t> payload, const model::PrinterConfig& printer,
                            const DeliveredJob& job) const;

    // Up to maxAttempts (at least 1) attempts for USB, Network, Bonjour and
    // Bluetooth printers, waiting 1.5 s before the second and 3.0 s before
    // every later one; other connections get one attempt.
    RetriedDelivery transmitWithRetry(std::span<const std::uint8_t> payload, const model::PrinterConfig& printer,
                                      const DeliveredJob& job, int maxAttempts = standardAttempts) const;

    DeliveryResult transmitBluetooth(std::span<const std::uint8_t> payload, const model::PrinterConfig& printer) const;

    static bool isRetryable(std::string_view connectionType);

private:
    DeliveryResult transmitUSB(std::span<const std::uint8_t> payload, const model::PrinterConfig& printer) const;
    DeliveryResult writeRawFile(std::span<const std::uint8_t> payload, const model::PrinterConfig& printer,
                                const DeliveredJob& job) const;

    Options options_;
    LogFunction log_;
};

} // namespace brevanto::server
