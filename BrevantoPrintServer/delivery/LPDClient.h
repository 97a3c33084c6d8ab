#pragma once
// The line printer daemon client (RFC 1179, "receive a printer job"): one job
// over one TCP connection, each of its five pieces acknowledged by the
// printer with one byte before the next goes out. Keeps nothing between jobs
// and never asks for the printer's queue state.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/delivery/DeliveryResult.h"
#include "BrevantoPrintServer/delivery/Transports.h"
#include "platform/net/ClientStream.h"

namespace brevanto::server::LPDClient {

inline constexpr std::uint16_t defaultPort = 515;
// How long one piece may take to go out, whatever the caller's limit.
inline constexpr Seconds sendLimit{30.0};

// Letters, marks and digits of any script, "-", "_", "." and blank stay;
// every other code point becomes "_". Cut to `maxLength` code points.
std::string sanitizeLPDText(std::string_view text, std::size_t maxLength);

// The queue text trimmed and sanitised to 31 characters; "raw" when nothing
// is left.
std::string lpdQueueName(std::string_view queueText);

// Whole seconds since 1970 modulo 1000, as three digits ("007").
std::string lpdJobNumber(std::chrono::system_clock::time_point now);

// The number of one job in flight, from a counter kept across the process
// (000 … 999, after 999 again 000; the first one from the clock, so a new run
// does not begin where the last one did). Numbers of jobs still in flight
// are skipped: a spooler keeps one job per control-file name, so two jobs at
// once must never share one. The number is free again when this goes.
class JobNumber {
public:
    static JobNumber take();
    JobNumber(JobNumber&& other) noexcept;
    JobNumber& operator=(JobNumber&&) = delete;
    ~JobNumber();
    // Three digits.
    const std::string& text() const { return text_; }

private:
    explicit JobNumber(int number);
    int number_; // -1: moved from, or taken while all 1000 were in flight
    std::string text_;
};

// The host name up to its first dot (its first non-empty piece), "mac" when
// it has none, sanitised to 31 characters.
std::string lpdHostPart(std::string_view hostName);

// The control file: H (host), P (user), J and N (job title), l and U (data
// file), each line ended by a line feed.
std::string buildLPDControlFile(std::string_view hostPart, std::string_view user, std::string_view jobTitle,
                                std::string_view dataFileName);

// The connection of one job.
struct Channel {
    net::ClientStream connection;
};

// Sends one piece (bytes, then tail) and waits at most `limit` for its
// one-byte answer. None when the printer acknowledged it (0x00); else the
// message, which begins with the step name.
std::optional<std::string> sendLPDStep(std::string_view stepName, std::span<const std::uint8_t> bytes,
                                       Channel& channel, Seconds limit, std::span<const std::uint8_t> tail = {});

// The whole job; "sent N bytes to queue “raw”" on success. The limit applies
// to connecting and to each answer.
DeliveryResult sendLPDJob(std::span<const std::uint8_t> data, std::string_view host, std::uint16_t port,
                          std::string_view queueText, std::string_view jobName, Seconds limit);

// The LPD connection of the installed transports.
class JobSender final : public LPDJobSender {
public:
    DeliveryResult sendJob(std::span<const std::uint8_t> data, std::string_view host, std::uint16_t port,
                           std::string_view queue, std::string_view jobName, Seconds limit) override {
        return sendLPDJob(data, host, port, queue, jobName, limit);
    }
};

} // namespace brevanto::server::LPDClient
