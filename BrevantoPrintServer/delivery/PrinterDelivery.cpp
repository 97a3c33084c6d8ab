/*
 * Carries a finished payload to its printer over USB, the network or a Bluetooth serial port, or
 * into a raw file. transmitWithRetry calls transmit, which picks the way by the printer's
 * connectionType, and repeats it after a failure where the type allows. wrapCustomCommands is a
 * separate step that returns a new payload, so it has to come before sending. The constructor
 * fills in a missing sleep, clock and action log, so the methods use them untested, while the USB
 * and serial transports may be absent and are tested at each use.
 */
#include "BrevantoPrintServer/delivery/PrinterDelivery.h"

#include <algorithm>
#include <array>
#include <thread>

#include "BrevantoPrintServer/delivery/FileNames.h"
#include "BrevantoPrintServer/delivery/NetworkEndpoints.h"
#include "BrevantoPrinting/escapes/CommandEscapes.h"
#include "BrevantoPrinting/generators/DymoGenerator.h"
#include "platform/files/Files.h"
#include "platform/text/Numbers.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

namespace {

// Changes only A to Z, whatever the locale; the bytes of other UTF-8 characters pass through
// untouched.
std::string lowercasedASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string jobPrefix(const DeliveredJob& job) { return "[Print] " + job.label + ": "; }

std::string outcome(const DeliveryResult& r) { return (r.success ? "OK — " : "FAILED — ") + r.message; }

} // namespace

DeliveredJob::DeliveredJob(std::int32_t jobID) : id(jobID), label("job " + numbers::toString(jobID)) {}

// A job for something sent again from a record, with 0 in place of a job number. The label is
// escaped because it goes into log lines, where a line break in the name would split the entry.
// The name is kept as it is, and having one makes transmit use it instead of asking the action log
// by id.
DeliveredJob DeliveredJob::resend(std::string_view what, std::string_view recordName) {
    DeliveredJob job(0);
    job.label = std::string(what) + " " + text::escapingControlCharacters(recordName);
    job.name = std::string(recordName);
    return job;
}

PrinterDelivery::PrinterDelivery() : PrinterDelivery(Options{}) {}

// log_ is built from options_ and not from the parameter, which has been moved from by then;
// options_ must therefore stay declared before log_.
PrinterDelivery::PrinterDelivery(Options options) : options_(std::move(options)), log_(orServerLog(options_.log)) {
    if (!options_.sleep) options_.sleep = [](Seconds s) { std::this_thread::sleep_for(s); };
    if (!options_.now) options_.now = [] { return std::chrono::system_clock::now(); };
    if (!options_.actionLog) options_.actionLog = &JobActionLog::shared();
}

// Types outside this list, rawToFile among them, get a single attempt.
bool PrinterDelivery::isRetryable(std::string_view type) {
    static constexpr std::array retryable = {ConnectionType::usb, ConnectionType::network, ConnectionType::bonjour,
                                             ConnectionType::bluetooth};
    return std::find(retryable.begin(), retryable.end(), type) != retryable.end();
}

// Puts the printer's customCommand actions around the payload: those that run before printing go
// in front, the others behind. The result is a copy in every case, and the payload itself is not
// changed.
Bytes PrinterDelivery::wrapCustomCommands(const model::PrinterConfig& printer, std::span<const std::uint8_t> payload,
                                          const DeliveredJob& job) const {
    // The pointers refer to printer.actions and are used only within this call, which spares
    // copying the actions.
    std::vector<const model::PrintActionConfig*> commands;
    for (const auto& action : printer.actions)
        if (action.type == "customCommand") commands.push_back(&action);
    if (commands.empty()) return Bytes(payload.begin(), payload.end());
    // Stable, so actions with the same order number keep their place in the list: A with 2, B with
    // 1 and C with 1 become B, C, A.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const auto* a, const auto* b) { return a->order < b->order; });

    Bytes pre, post;
    for (const auto* action : commands) {
        // An action without a "command" parameter is treated as an empty command.
        auto it = action->parameters.find("command");
        auto bytes = printing::CommandEscapes::unescape(it == action->parameters.end() ? "" : it->second);
        auto& into = action->runsBeforePrinting() ? pre : post;
        into.insert(into.end(), bytes.begin(), bytes.end());
    }
    if (!pre.empty() || !post.empty()) {
        log_("[Command] " + job.label + ": wrapped payload (+" +
             numbers::toString(static_cast<std::uint64_t>(pre.size())) + " pre, +" +
             numbers::toString(static_cast<std::uint64_t>(post.size())) + " post bytes)");
    }
    Bytes out;
    // One allocation for the whole: 2 bytes before, 100 of payload and 3 after reserve 105.
    out.reserve(pre.size() + payload.size() + post.size());
    out.insert(out.end(), pre.begin(), pre.end());
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), post.begin(), post.end());
    return out;
}

DeliveryResult PrinterDelivery::transmitUSB(std::span<const std::uint8_t> payload,
                                            const model::PrinterConfig& printer) const {
    if (!options_.transports.usb) return {false, std::string(TransportUnavailable::usb)};
    bool lock = printing::DymoGenerator::isLabelWriter550(printer.language, printer.model);
    auto sent = options_.transports.usb->sendWithResult(payload, printer.deviceURI, printer.usbMatchByLocation, lock);
    return {sent.success, std::move(sent.message)};
}

// Here deviceURI holds the name of a serial port. It is checked before the transport, so a printer
// without a port is told so even where no serial transport exists.
DeliveryResult PrinterDelivery::transmitBluetooth(std::span<const std::uint8_t> payload,
                                                  const model::PrinterConfig& printer) const {
    const std::string port = trimmedBlanks(printer.deviceURI);
    if (port.empty()) return {false, "no serial port set"};
    if (!options_.transports.serial) return {false, std::string(TransportUnavailable::serial)};
    auto sent = options_.transports.serial->send(port, printer.serialBaud, payload);
    if (!sent) return {false, sent.error()};
    // The count is the payload's size, not a figure reported by the port.
    return {true, "wrote " + numbers::toString(static_cast<std::uint64_t>(payload.size())) + " bytes"};
}

// Here deviceURI holds the output folder. This method logs each of its outcomes itself, so
// transmit adds no line of its own for raw files.
DeliveryResult PrinterDelivery::writeRawFile(std::span<const std::uint8_t> payload,
                                             const model::PrinterConfig& printer, const DeliveredJob& job) const {
    const std::string folder = trimmedBlanks(printer.deviceURI);
    if (folder.empty()) {
        log_(jobPrefix(job) + "RawToFile has no output folder set");
        return {false, "No output folder is set"};
    }
    const std::filesystem::path dir = files::expandTilde(folder);
    if (auto made = files::createDirectories(dir, 0755); !made) {
        log_(jobPrefix(job) + "RawToFile write failed — " + made.error().message);
        return {false, made.error().message};
    }
    // The extension comes from the printer's language; when keepAlphanumerics leaves nothing of
    // it, the file ends in ".bin".
    std::string extension = keepAlphanumerics(lowercasedASCII(printer.language));
    if (extension.empty()) extension = "bin";
    const std::string stem = sanitizedFileName(printer.name) + "-" + fileTimestamp(options_.now());
    auto written = writeNewFile(dir, stem, "." + extension, payload);
    if (!written) {
        log_(jobPrefix(job) + "RawToFile write failed — " + written.error().message);
        return {false, written.error().message};
    }
    log_(jobPrefix(job) + "RawToFile wrote " + *written + " (" +
         numbers::toString(static_cast<std::uint64_t>(payload.size())) + " bytes)");
    return {true, "wrote " + *written};
}

// Makes one attempt and leaves repeating to transmitWithRetry. An unknown connection type is an
// ordinary failed result with a message, not an exception.
DeliveryResult PrinterDelivery::transmit(std::span<const std::uint8_t> payload, const model::PrinterConfig& printer,
                                         const DeliveredJob& job) const {
    const std::string& type = printer.connectionType;
    if (type == ConnectionType::usb) {
        auto r = transmitUSB(payload, printer);
        log_(jobPrefix(job) + "USB transmit " + outcome(r));
        return r;
    }
    if (type == ConnectionType::network || type == ConnectionType::bonjour) {
        // A name carried by the job goes first, as with a resend; otherwise the action log is
        // asked by job id.
        auto r = sendToNetworkPrinter(payload, printer, job.name ? *job.name : options_.actionLog->jobName(job.id),
                                      options_.transports);
        log_(jobPrefix(job) + type + " transmit " + outcome(r));
        return r;
    }
    if (type == ConnectionType::bluetooth) {
        auto r = transmitBluetooth(payload, printer);
        log_(jobPrefix(job) + "Bluetooth transmit " + outcome(r));
        return r;
    }
    if (type == ConnectionType::rawToFile) return writeRawFile(payload, printer, job);
    log_(jobPrefix(job) + "transmission for " + type + " not supported");
    return {false, "Connection type " + type + " is not supported"};
}

// Sends until an attempt succeeds, the type is not retryable or the attempts are used up, and
// returns the last attempt's outcome with the number made. It blocks its thread during the waits.
RetriedDelivery PrinterDelivery::transmitWithRetry(std::span<const std::uint8_t> payload,
                                                   const model::PrinterConfig& printer, const DeliveredJob& job,
                                                   int maxAttempts) const {
    // A limit of 0 or less still sends once.
    maxAttempts = std::max(maxAttempts, 1);
    auto last = transmit(payload, printer, job);
    int attempts = 1;
    while (!last.success) {
        // Tested before the wait, so no time is lost after the final failure. With a limit of 3
        // and every attempt failing, the course is send, firstRetryWait, send, laterRetryWait,
        // send, and then the loop ends with attempts at 3.
        if (!isRetryable(printer.connectionType) || attempts >= maxAttempts) break;
        log_(jobPrefix(job) + "attempt " + numbers::toString(attempts) + " failed (" + last.message + "); retrying");
        options_.sleep(attempts == 1 ? firstRetryWait : laterRetryWait);
        // Each attempt starts again with the whole payload; nothing is carried over from the one
        // that failed.
        last = transmit(payload, printer, job);
        ++attempts;
    }
    return {last.success, last.message, attempts};
}

} // namespace brevanto::server
