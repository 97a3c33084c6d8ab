/*
 * Sends job bytes to a USB printer over a bulk OUT endpoint and can read a reply from a bulk IN
 * one. Sending and querying both start in openForTransfer(), which finds and opens the device,
 * configures it if necessary and lists the usable endpoints. An interface is then claimed, the
 * endpoint checked against it and, for a DYMO job, the print lock taken just before the payload.
 * sendDetailed() tries the candidates in turn, while query() uses the first alone. A USBPipe only
 * points to the handle owned by OpenedDevice, so it must not outlive it.
 */
#include "BrevantoPrinting/transport/LibUSBPrinterTransport.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "BrevantoPrinting/transport/USBPrinterTest.h"
#include "platform/text/Numbers.h"

namespace brevanto::printing {

namespace {

// The USB class code for printers, by which candidates are ordered.
constexpr std::uint8_t printerClass = 7;

void log(const std::string& line) { BrevantoPrintingLog::log(line); }

std::string hexStatus(std::uint32_t status) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", status);
    return buffer;
}

std::string decimal(std::uint64_t n) { return numbers::toString(n); }

USBTransportError failure(USBPrinterError kind, std::string detail = {}) { return {kind, std::move(detail)}; }

// Negative values become 0 and fractions of a millisecond are cut off, so 2.0 gives 2000 ms.
std::chrono::milliseconds millis(double seconds) {
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::max(seconds, 0.0) * 1000.0));
}

} // namespace

LibUSBPrinterTransport::LibUSBPrinterTransport() : LibUSBPrinterTransport(Options{}) {}

LibUSBPrinterTransport::LibUSBPrinterTransport(Options options) : options_(std::move(options)) {
    // Filled in once here, because the other methods use the backend without checking it.
    if (!options_.backend) options_.backend = usb::systemBackend();
}

LibUSBPrinterTransport::Clock::time_point LibUSBPrinterTransport::now() const {
    return options_.now ? options_.now() : Clock::now();
}

// A replacement for sleep and one for the clock belong together. The lock loop sleeps and then
// compares now() with its deadline, so with a clock that stands still it would not time out.
void LibUSBPrinterTransport::sleep(std::chrono::milliseconds d) const {
    if (options_.sleep)
        options_.sleep(d);
    else
        std::this_thread::sleep_for(d);
}

// Returns the first device that fits. With matchByLocation only the location counts, and a missing
// one matches nothing. Otherwise a serial decides alone and the location is ignored. Without a
// serial the location is used, and without either the first printer in the list is taken.
std::expected<usb::DeviceInfo, USBTransportError>
LibUSBPrinterTransport::findDevice(const std::optional<std::string>& serial, std::optional<std::uint32_t> location,
                                   bool matchByLocation) {
    // An empty serial counts as none, so it cannot match a device that reports no serial.
    const bool bySerial = serial && !serial->empty();
    for (const usb::DeviceInfo& device : options_.backend->devices()) {
        bool matches;
        if (matchByLocation || !bySerial) {
            // Without a serial or a location any device would do: only a
            // printer may get label bytes (a disk or keyboard must not).
            matches = location ? device.locationID() == *location : !matchByLocation && isPrinterDevice(device);
        } else {
            matches = device.serialNumber == *serial;
        }
        if (matches) return device;
    }
    const std::string where = location ? "location " + decimal(*location) : "";
    if (matchByLocation) return std::unexpected(failure(USBPrinterError::deviceNotFound, location ? where : "location ?"));
    if (bySerial) return std::unexpected(failure(USBPrinterError::deviceNotFound, "serial " + *serial));
    return std::unexpected(failure(USBPrinterError::deviceNotFound, location ? where : "location any"));
}

// Brings a device without usable interfaces into a configured state. Failures are only logged
// here; the caller meets them later, when it finds no endpoint or cannot claim an interface.
void LibUSBPrinterTransport::configureIfNeeded(usb::DeviceHandle& device) {
    const auto config = usb::ConfigurationDescriptor::parse(device.configurationDescriptor());
    // Both conditions are needed, as a readable descriptor alone does not mean that there are
    // interfaces to claim. A device that is ready is left alone, since setting a configuration
    // again can reset its state.
    if (config && !device.interfaceNumbers().empty()) return;
    // Value 0 stands for the unconfigured state in USB, so it is replaced by 1, as is a missing
    // descriptor.
    const std::uint8_t value = config && config->configurationValue != 0 ? config->configurationValue : 1;
    if (auto set = device.setConfiguration(value); !set) {
        log("[USB] configureWithValue failed: " + set.error());
        return;
    }
    // Interfaces may appear some time after the call returns, so they are checked for up to 40
    // times, 50 ms apart, or about 2 s in all.
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (usb::ConfigurationDescriptor::parse(device.configurationDescriptor()) && !device.interfaceNumbers().empty()) {
            log("[USB] device configured; interfaces now available");
            return;
        }
        sleep(std::chrono::milliseconds(50));
    }
    log("[USB] device configured but no interfaces appeared");
}

// Lists each bulk OUT endpoint together with the interface and alternate setting it belongs to,
// since openPipe() needs all three. A missing configuration gives an empty list, which
// openForTransfer() turns into an error.
std::vector<BulkOutCandidate>
LibUSBPrinterTransport::bulkOutCandidates(const std::optional<usb::ConfigurationDescriptor>& config) {
    std::vector<BulkOutCandidate> candidates;
    if (!config) return candidates;
    for (const auto& interface : config->interfaces) {
        bool found = false;
        for (const auto& endpoint : interface.endpoints) {
            if (endpoint.isIn() || !endpoint.isBulk()) continue;
            // The low 11 bits of the field hold the packet size; the bits above carry other
            // information and would distort the zero-length packet test in writeAll().
            candidates.push_back({interface.number, interface.interfaceClass, interface.alternateSetting,
                                  endpoint.address, endpoint.maxPacketSize & 0x7FF});
            found = true;
        }
        if (!found)
            log("[USB] interface #" + decimal(interface.number) + " class " + decimal(interface.interfaceClass) +
                ": no bulk OUT endpoint");
    }
    // Printer-class interfaces are tried first. The partition is stable, so descriptor order is
    // kept within both groups, and other classes remain as a fallback for printers that don't
    // declare the class.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [](const BulkOutCandidate& c) { return c.interfaceClass == printerClass; });
    return candidates;
}

// Finds the endpoint that answers are read from. Having none is not an error here: the callers
// refuse a DYMO job, but a plain query goes ahead without a reply.
std::optional<BulkInEndpoint>
LibUSBPrinterTransport::bulkInEndpoint(const std::optional<usb::ConfigurationDescriptor>& config,
                                       std::uint8_t interfaceNumber) {
    if (!config) return std::nullopt;
    for (const auto& interface : config->interfaces) {
        if (interface.number != interfaceNumber) continue;
        for (const auto& endpoint : interface.endpoints)
            if (endpoint.isIn() && endpoint.isBulk()) return BulkInEndpoint{endpoint.address, endpoint.maxPacketSize & 0x7FF};
        return std::nullopt;
    }
    return std::nullopt;
}

// Claims the wanted interface, or the first other one that can be claimed, and leaves exactly one
// claimed on success. With interfaces 0, 1 and 2 and 2 wanted, 0 is kept in reserve, 1 is released
// at once, and 0 is released when 2 succeeds.
std::expected<LibUSBPrinterTransport::OpenedInterface, USBTransportError>
LibUSBPrinterTransport::openInterface(usb::DeviceHandle& device, std::uint8_t wanted, bool mayDetachDriver) {
    const auto numbers = device.interfaceNumbers();
    if (numbers.empty())
        return std::unexpected(failure(USBPrinterError::openInterfaceFailed, "no IOUSBHostInterface nubs found under device"));
    std::optional<std::uint8_t> fallback;
    for (std::uint8_t number : numbers) {
        // An interface that can't be claimed, for example because it is in use, is skipped rather
        // than ending the search.
        if (!device.claimInterface(number, mayDetachDriver)) continue;
        log("[USB] opened interface nub #" + decimal(number));
        if (number == wanted) {
            if (fallback) device.releaseInterface(*fallback);
            return OpenedInterface{number};
        }
        if (!fallback)
            fallback = number;
        else
            device.releaseInterface(number);
    }
    // The fallback may lack the endpoint the caller has in mind. openPipe() checks this before any
    // byte is sent.
    if (fallback) {
        log("[USB] no exact match for interface #" + decimal(wanted) + "; using first available interface");
        return OpenedInterface{*fallback};
    }
    return std::unexpected(failure(USBPrinterError::openInterfaceFailed, "could not open any interface nub"));
}

// Ties an endpoint address to a claimed interface after checking that the descriptor lists it
// there under the given alternate setting. The interface must already be claimed.
std::expected<USBPipe, USBTransportError> LibUSBPrinterTransport::openPipe(usb::DeviceHandle& device,
                                                                           const OpenedInterface& interface,
                                                                           std::uint8_t address,
                                                                           std::uint8_t alternateSetting) {
    const auto config = usb::ConfigurationDescriptor::parse(device.configurationDescriptor());
    bool present = false;
    if (config)
        for (const auto& i : config->interfaces)
            if (i.number == interface.number && i.alternateSetting == alternateSetting)
                for (const auto& e : i.endpoints) present = present || e.address == address;
    if (!present) {
        char text[96];
        std::snprintf(text, sizeof text, "endpoint 0x%02X is not on interface #%d", address, interface.number);
        return std::unexpected(failure(USBPrinterError::pipeFailed, text));
    }
    // Setting 0 is the default of a USB interface, so only another one has to be selected.
    if (alternateSetting != 0)
        if (auto set = device.setAlternateSetting(interface.number, alternateSetting); !set)
            return std::unexpected(failure(USBPrinterError::pipeFailed, set.error()));
    return USBPipe{&device, address};
}

// Sends the data in pieces of at most chunkSize and returns the sum of the counts the backend
// reports. The first failed piece ends the transfer.
std::expected<std::int64_t, USBTransportError>
LibUSBPrinterTransport::writeAll(std::span<const std::uint8_t> data, USBPipe out, int maxPacketSize) {
    std::size_t offset = 0;
    std::uint64_t total = 0;
    std::vector<std::uint8_t> chunk;
    while (offset < data.size()) {
        const std::size_t end = std::min(offset + chunkSize, data.size());
        // The same transfer call also fills buffers when reading, so it is given a copy and not
        // the caller's constant bytes.
        chunk.assign(data.begin() + static_cast<std::ptrdiff_t>(offset), data.begin() + static_cast<std::ptrdiff_t>(end));
        const auto result = out.device->bulkTransfer(out.address, chunk, chunkTimeout);
        if (result.status != usb::TransferStatus::ok) {
            std::string text = "IOReturn " + hexStatus(result.status);
            // The count shows in the log and the result whether the printer had already received
            // part of the job.
            if (total > 0) text += " after " + decimal(total) + " bytes";
            return std::unexpected(USBTransportError{USBPrinterError::writeFailed, text, result.status});
        }
        total += result.transferred;
        offset = end;
    }
    log("[USB] wrote " + decimal(total) + " bytes");
    // A bulk transfer ends with a packet shorter than the maximum. With 512-byte packets, 1000
    // bytes end in one of 488, but 1024 fill two exactly and need an empty packet to mark the end.
    // The first test also prevents a division by zero, and empty data sends nothing at all. The
    // result is ignored because the data has already gone out.
    if (maxPacketSize > 0 && !data.empty() && data.size() % static_cast<std::size_t>(maxPacketSize) == 0) {
        out.device->bulkTransfer(out.address, {}, zeroLengthPacketTimeout);
        log("[USB] sent zero-length terminating packet");
    }
    return static_cast<std::int64_t>(total);
}

// Collects an answer that may span several transfers. The buffer holds at least 64 bytes, even if
// the endpoint reports a smaller packet size.
std::vector<std::uint8_t> LibUSBPrinterTransport::readReplies(USBPipe in, int size, double timeoutSeconds) {
    const std::size_t length = static_cast<std::size_t>(size > 64 ? size : 64);
    const auto deadline = now() + millis(timeoutSeconds);
    std::vector<std::uint8_t> reply;
    std::vector<std::uint8_t> buffer(length);
    while (now() < deadline) {
        const auto result = in.device->bulkTransfer(in.address, buffer, millis(timeoutSeconds));
        // A timeout ends the loop like any other failure, and what arrived before is still
        // returned. An empty result therefore means no answer.
        if (result.status != usb::TransferStatus::ok) break;
        // The backend never reports more than the buffer holds, but a
        // device's count is not trusted.
        const std::size_t n = std::min(result.transferred, length);
        reply.insert(reply.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        // A short transfer marks the end of the answer: with a 64-byte buffer, 100 bytes arrive as
        // 64 and 36, and the second ends the loop without waiting for the timeout.
        if (n < length) break;
    }
    return reply;
}

// Makes a single read, which suits the lock exchange with its one status reply per request. A
// failure and a timeout both give an empty reply, which the lock code passes on to be judged like
// any other.
std::vector<std::uint8_t> LibUSBPrinterTransport::readReply(USBPipe in, int size, double timeoutSeconds) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size > 64 ? size : 64));
    const auto result = in.device->bulkTransfer(in.address, buffer, millis(timeoutSeconds));
    if (result.status != usb::TransferStatus::ok) return {};
    buffer.resize(std::min(result.transferred, buffer.size()));
    return buffer;
}

// Sends a short request in one transfer, without the splitting and the closing empty packet of
// writeAll().
std::expected<void, USBTransportError> LibUSBPrinterTransport::writeRequest(std::span<const std::uint8_t> bytes,
                                                                            USBPipe out) {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    const auto result = out.device->bulkTransfer(out.address, copy, requestTimeout);
    if (result.status != usb::TransferStatus::ok)
        return std::unexpected(
            USBTransportError{USBPrinterError::writeFailed, "IOReturn " + hexStatus(result.status), result.status});
    return {};
}

// Does the work common to sending and querying. On success the result owns the open handle and has
// at least one candidate, which query() relies on when it takes the first.
std::expected<LibUSBPrinterTransport::OpenedDevice, USBTransportError>
LibUSBPrinterTransport::openForTransfer(std::string_view deviceURI, bool matchByLocation) {
    const auto address = parseDeviceURI(deviceURI);
    auto device = findDevice(address.serial, address.location, matchByLocation);
    if (!device) return std::unexpected(device.error());
    auto handle = options_.backend->open(*device);
    if (!handle) return std::unexpected(failure(USBPrinterError::openDeviceFailed, handle.error()));
    OpenedDevice opened{std::move(*handle), std::nullopt, {}, isPrinterDevice(*device)};
    // This has to come before the descriptor is read, because a device that was not configured may
    // have had none to parse.
    configureIfNeeded(*opened.handle);
    opened.config = usb::ConfigurationDescriptor::parse(opened.handle->configurationDescriptor());
    opened.candidates = bulkOutCandidates(opened.config);
    if (opened.candidates.empty()) return std::unexpected(failure(USBPrinterError::noBulkOutEndpoint));
    return opened;
}

// Tries the candidates in order until one takes the whole job. Each failure is logged, but only
// the last is returned.
std::expected<std::int64_t, USBTransportError> LibUSBPrinterTransport::sendDetailed(std::span<const std::uint8_t> bytes,
                                                                                    std::string_view deviceURI,
                                                                                    bool matchByLocation, bool dymoLock) {
    auto opened = openForTransfer(deviceURI, matchByLocation);
    if (!opened) return std::unexpected(opened.error());
    usb::DeviceHandle& handle = *opened->handle;
    const auto& config = opened->config;
    const auto& candidates = opened->candidates;
    // A kernel driver may be detached only from a printer. A device chosen by serial or location
    // could be of another kind, and its driver must stay in place.
    const bool mayDetach = opened->isPrinter;

    USBTransportError last = failure(USBPrinterError::noBulkOutEndpoint);
    const std::size_t count = candidates.size();
    for (std::size_t i = 0; i < count; ++i) {
        const BulkOutCandidate& c = candidates[i];
        char line[160];
        std::snprintf(line, sizeof line, "[USB] target %d/%d: interface #%d (class %d), bulk OUT 0x%02X, maxPacket %d",
                      static_cast<int>(i + 1), static_cast<int>(count), c.interfaceNumber, c.interfaceClass,
                      c.endpointAddress, c.maxPacketSize);
        log(line);
        const auto in = dymoLock ? bulkInEndpoint(config, c.interfaceNumber) : std::nullopt;
        auto interface = openInterface(handle, c.interfaceNumber, mayDetach);
        if (interface) {
            // The lambda gathers the early returns of one attempt, so that whichever step fails,
            // control reaches the release below.
            auto outcome = [&]() -> std::expected<std::int64_t, USBTransportError> {
                auto out = openPipe(handle, *interface, c.endpointAddress, c.alternateSetting);
                if (!out) return std::unexpected(out.error());
                if (dymoLock) {
                    // The lock is granted in a status reply, so without a way to read it the job
                    // must not be sent.
                    if (!in)
                        return std::unexpected(failure(USBPrinterError::pipeFailed,
                                                       "this printer has no bulk IN endpoint for the status handshake"));
                    auto inPipe = openPipe(handle, *interface, in->address, c.alternateSetting);
                    if (!inPipe) return std::unexpected(inPipe.error());
                    // Taken after both pipes are open and directly before the job, on the same OUT
                    // pipe.
                    if (auto lock = acquireDymoPrintLock(*out, *inPipe, in->maxPacketSize); !lock)
                        return std::unexpected(lock.error());
                }
                return writeAll(bytes, *out, c.maxPacketSize);
            }();
            // Released before the next attempt, which may need to claim the same interface for
            // another endpoint.
            handle.releaseInterface(interface->number);
            if (outcome) return outcome;
            last = outcome.error();
        } else {
            last = interface.error();
        }
        std::snprintf(line, sizeof line, "[USB] bulk OUT 0x%02X failed — ", c.endpointAddress);
        log(line + last.description() + (i + 1 < count ? "; trying next endpoint" : "; no more endpoints"));
    }
    return std::unexpected(last);
}

std::expected<std::int64_t, USBPrinterError> LibUSBPrinterTransport::send(std::span<const std::uint8_t> bytes,
                                                                          std::string_view deviceURI,
                                                                          bool matchByLocation, bool dymoLock) {
    auto written = sendDetailed(bytes, deviceURI, matchByLocation, dymoLock);
    if (!written) return std::unexpected(written.error().kind);
    return *written;
}

// Turns the outcome into text for display, with the byte count on success and the full
// description, not just the kind of error, on failure.
USBPrinterTransport::Result LibUSBPrinterTransport::sendWithResult(std::span<const std::uint8_t> bytes,
                                                                   std::string_view deviceURI, bool matchByLocation,
                                                                   bool dymoLock) {
    auto written = sendDetailed(bytes, deviceURI, matchByLocation, dymoLock);
    if (!written) return {false, written.error().description()};
    return {true, "Wrote " + numbers::toString(*written) + " bytes to USB printer."};
}

// Only searches the device list and opens nothing, so a printer that is in use still counts as
// attached.
bool LibUSBPrinterTransport::isAttached(std::string_view deviceURI, bool matchByLocation) {
    const auto address = parseDeviceURI(deviceURI);
    return findDevice(address.serial, address.location, matchByLocation).has_value();
}

// Sends a request through the first candidate and, if wanted, collects the answer. Unlike
// sendDetailed() it does not move on to another endpoint after a failure.
std::expected<std::vector<std::uint8_t>, USBTransportError>
LibUSBPrinterTransport::query(std::string_view deviceURI, bool matchByLocation, std::span<const std::uint8_t> request,
                              bool expectReply, double timeoutSeconds, bool dymoLock) {
    auto opened = openForTransfer(deviceURI, matchByLocation);
    if (!opened) return std::unexpected(opened.error());
    usb::DeviceHandle& handle = *opened->handle;
    const auto& config = opened->config;
    const auto& candidates = opened->candidates;
    const BulkOutCandidate& c = candidates.front();
    auto interface = openInterface(handle, c.interfaceNumber, opened->isPrinter);
    if (!interface) return std::unexpected(interface.error());
    auto out = openPipe(handle, *interface, c.endpointAddress, c.alternateSetting);
    if (!out) return std::unexpected(out.error());

    int readSize = 64;
    std::optional<USBPipe> inPipe;
    // The IN pipe is opened before anything is written, so a problem with it shows up before the
    // printer has received the request.
    if (dymoLock || expectReply) {
        const auto in = bulkInEndpoint(config, c.interfaceNumber);
        if (!in && dymoLock)
            return std::unexpected(
                failure(USBPrinterError::pipeFailed, "this printer has no bulk IN endpoint for the status handshake"));
        if (in) {
            auto pipe = openPipe(handle, *interface, in->address, c.alternateSetting);
            if (!pipe) return std::unexpected(pipe.error());
            inPipe = *pipe;
            readSize = in->maxPacketSize;
            if (dymoLock)
                if (auto lock = acquireDymoPrintLock(*out, *inPipe, in->maxPacketSize); !lock)
                    return std::unexpected(lock.error());
        }
    }
    if (auto written = writeAll(request, *out, c.maxPacketSize); !written) return std::unexpected(written.error());
    // An empty result is not an error: either no reply was wanted, there is no bulk IN endpoint,
    // or nothing arrived in time.
    if (expectReply && inPipe) return readReplies(*inPipe, readSize, timeoutSeconds);
    return std::vector<std::uint8_t>{};
}

} // namespace brevanto::printing
