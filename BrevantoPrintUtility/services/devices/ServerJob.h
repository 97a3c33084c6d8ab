#pragma once
// Hands a document to this computer's print server as an ordinary job for
// one of its printers: an IPP Print-Job to the printer's own address on the
// server's port, as the system's print queues send theirs, so it takes the
// road every job takes (conversion, delivery with retries, the jobs list).
// Blocking: call it from a background thread. The server answers once the
// job has been delivered, held or given up, and the answer says which.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brevanto::utility {

struct ServerJobOutcome {
    enum class Kind {
        printed,    // delivered to the printer
        held,       // the printer did not answer; the job waits in the jobs list
        failed,     // converting or delivering it failed; the jobs list says why
        refused,    // the server answered, but not with a job
        unreachable // nothing answered on the server's port
    };
    Kind kind = Kind::unreachable;
    bool operator==(const ServerJobOutcome&) const = default;
};

// The server's address for a printer: ipp://localhost:<port>/ipp/print/<id>.
// The server compares the address's last piece with its printers' ids as
// written, and takes its first printer when none matches: an id of anything
// but letters, digits and "-._~" (empty, with a "/", a blank or "%") gives
// none, so that no job goes to another printer.
std::optional<std::string> serverPrinterURI(const std::string& printerID, std::uint16_t port);

// Sends `document` (a PDF) as the job `jobName` to the printer `printerID`
// of the server on 127.0.0.1:`port`; `limit` bounds connecting, sending and
// waiting for the answer each. Refused without a word to the server when
// the id gives no address.
ServerJobOutcome submitServerJob(std::span<const std::uint8_t> document, const std::string& printerID,
                                 const std::string& jobName, std::uint16_t port,
                                 std::chrono::milliseconds limit = std::chrono::milliseconds(120'000));

} // namespace brevanto::utility
