/*
 * Builds the attribute groups that the server's IPP replies carry for printers and jobs. Each
 * response function starts with beginResponse, which writes the header and the operation
 * attributes, then appends a group tag followed by that group's attributes, and closes with the
 * end tag. An attribute belongs to the group tag last written, so the order of the appends is part
 * of the format. The helpers at the top bring times and sizes into IPP's 32-bit integers and turn
 * a host name into one usable in a URI.
 */
#include "BrevantoPrintServer/jobs/AttributeGroups.h"

#include <cmath>
#include <limits>

#include "BrevantoPrintServer/ipp/AirPrint.h"
#include "platform/text/Numbers.h"
#include "platform/text/Transliteration.h"
#include "platform/time/Time.h"

namespace brevanto::server {

using ipp::IPPWriter;
using ipp::Tag;
using State = JobStore::Job::State;

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// IPP integers are 32-bit: past that (a job time after January 2038) the
// largest value is written rather than a wrapped, negative one.
std::int32_t clampToInt32(double v) {
    // Written as a negation so that NaN lands here too, along with zero and negative values.
    // Converting NaN to an integer would be undefined.
    if (!(v > 0)) return 0;
    // The limit is tested before the cast, because casting a double that is out of range is
    // undefined and does not saturate.
    if (v >= static_cast<double>(kInt32Max)) return kInt32Max;
    return static_cast<std::int32_t>(v); // truncates toward zero
}

// Unlike the overload for doubles, this one keeps negative values and limits them only at the
// lower end of the range.
std::int32_t clampToInt32(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (v > kInt32Max) return kInt32Max;
    return static_cast<std::int32_t>(v);
}

// Whole seconds since the clock's epoch, limited to 32 bits: 2147483648 would be written as
// 2147483647.
std::int32_t unixSeconds(JobStore::TimePoint t) {
    return clampToInt32(static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count()));
}

IPPWriter::Members mediaSizeCollection(const ipp::AirPrint::Media& m) {
    return {{"x-dimension", clampToInt32(m.width)}, {"y-dimension", clampToInt32(m.height)}};
}

// The zero margins agree with the media-*-margin-supported values in printerAttributes, so a
// change here has to be made there as well.
IPPWriter::Members mediaColCollection(const ipp::AirPrint::Media& m) {
    return {{"media-size", mediaSizeCollection(m)},
            {"media-top-margin", 0},
            {"media-bottom-margin", 0},
            {"media-left-margin", 0},
            {"media-right-margin", 0}};
}

std::string replaceAll(std::string s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
    return s;
}

} // namespace

// Reduces a host name to letters, digits and single inner hyphens. "My  Print_Host-" first becomes
// "My--Print-Host-", and joining its non-empty parts gives "My-Print-Host". A name with nothing
// usable in it gives an empty string.
std::string localHostLabel(std::string_view hostName) {
    std::string name(hostName);
    auto latin = text::latinTransliteration(name);
    auto plain = latin ? text::strippingCombiningMarks(*latin) : std::nullopt;
    // If either conversion yields nothing, the name goes on unconverted and the filter below does
    // what it can.
    if (plain) name = *plain;
    name = replaceAll(replaceAll(std::move(name), ' ', '-'), '_', '-');
    name = text::keepingAlphanumerics(name, "-");
    std::string out;
    std::size_t start = 0;
    // The bound includes size(), so a last part without a hyphen after it, and an empty name, both
    // pass through once. The loop ends because start moves beyond the hyphen or the end on each
    // pass.
    while (start <= name.size()) {
        std::size_t end = name.find('-', start);
        if (end == std::string::npos) end = name.size();
        if (end > start) {
            if (!out.empty()) out += '-';
            out.append(name, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

std::string serverURIHost(const std::optional<std::string>& hostHeader, std::string_view hostName, int port) {
    // The client's own Host value is preferred, port included, so the URIs in the reply use the
    // address by which the client reached the server. An empty header counts as none.
    if (hostHeader && !hostHeader->empty()) return *hostHeader;
    return localHostLabel(hostName) + ".local:" + numbers::toString(port);
}

std::string printerAttributes(const PrinterAttributesInput& in) {
    // printer and printerState are pointers used without a check, so the caller must set both.
    const model::PrinterConfig& printer = *in.printer;
    PrinterState& state = *in.printerState;
    const std::string host = serverURIHost(in.hostHeader, in.hostName, in.port);
    const std::vector<ipp::AirPrint::Media> media = ipp::AirPrint::supportedMedia(printer);
    // Three lists filled in one pass: entry i of each describes the same medium, and the first
    // entry serves as the default further down.
    std::vector<std::string> mediaNames;
    std::vector<IPPWriter::Members> mediaCols, mediaSizes;
    for (const auto& m : media) {
        mediaNames.push_back(ipp::AirPrint::pwgMediaName(m.width, m.height));
        mediaCols.push_back(mediaColCollection(m));
        mediaSizes.push_back(mediaSizeCollection(m));
    }
    // A caller can supply the uptime, which makes the reply reproducible. Otherwise the system's
    // is read.
    const double uptime = in.uptimeNow ? *in.uptimeNow : timefmt::uptimeSeconds();
    // The difference is cut to whole seconds, so 12.9 is written as 12. A start time later than
    // the current uptime gives 0, not a negative number.
    const std::int32_t upTime = clampToInt32(uptime - in.startTime);

    IPPWriter w = ipp::beginResponse(in.requestID);
    w.appendTag(Tag::printerAttributes);
    w.appendText(Tag::uri, "printer-uri-supported", "ipp://" + host + "/ipp/print/" + printer.id);
    w.appendText(Tag::keyword, "uri-authentication-supported", "none");
    w.appendText(Tag::keyword, "uri-security-supported", "none");
    w.appendText(Tag::nameWithoutLanguage, "printer-name", printer.name);
    w.appendText(Tag::uri, "printer-uuid",
                 "urn:uuid:" + (printer.id.empty() ? std::string("00000000-0000-0000-0000-000000000000") : printer.id));
    w.appendText(Tag::textWithoutLanguage, "printer-info", printer.name);
    w.appendText(Tag::textWithoutLanguage, "printer-location", in.hostName);
    w.appendText(Tag::textWithoutLanguage, "printer-make-and-model", "IPP Everywhere Printer");
    w.appendText(Tag::uri, "printer-more-info", "http://" + host + "/");
    // The enumerator's number goes out on the wire as it is, so renumbering PrinterState::State
    // changes what clients are told.
    w.appendEnum("printer-state", static_cast<std::int32_t>(state.state()));
    w.appendText(Tag::keyword, "printer-state-reasons", state.reason());
    w.appendBoolean("printer-is-accepting-jobs", state.state() != PrinterState::State::stopped);
    w.appendInteger("printer-up-time", upTime);
    w.appendInteger("printer-state-change-time", upTime);
    w.appendInteger("printer-config-change-time", upTime);
    w.appendText(Tag::keyword, "ipp-features-supported", "ipp-everywhere");
    w.appendStrings(Tag::keyword, "ipp-versions-supported", {"2.0", "2.1", "2.2"});
    w.appendText(Tag::keyword, "pdl-override-supported", "attempted");
    w.appendText(Tag::keyword, "identify-actions-supported", "flash");
    w.appendText(Tag::keyword, "identify-actions-default", "flash");
    // The icon's path is made from the printer's id, so without one there is no address to offer
    // and the attribute is left out.
    if (!printer.id.empty())
        w.appendText(Tag::uri, "printer-icons", "http://" + host + "/icon/" + printer.id + ".png");
    w.appendText(Tag::charset, "charset-configured", "utf-8");
    w.appendText(Tag::charset, "charset-supported", "utf-8");
    w.appendText(Tag::naturalLanguage, "natural-language-configured", "en");
    w.appendText(Tag::naturalLanguage, "generated-natural-language-supported", "en");
    w.appendText(Tag::keyword, "compression-supported", "none");
    w.appendEnums("operations-supported", {0x02, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x3B, 0x3C});
    w.appendStrings(Tag::mimeMediaType, "document-format-supported", {"application/pdf", "image/urf"});
    w.appendText(Tag::mimeMediaType, "document-format-default", "application/pdf");
    w.appendStrings(Tag::keyword, "media-supported", mediaNames);
    // front() requires at least one medium. supportedMedia must therefore not return an empty
    // list, or this line and media-col-default below have undefined behaviour.
    w.appendText(Tag::keyword, "media-default", mediaNames.front());
    w.appendStrings(Tag::keyword, "media-ready", mediaNames);
    w.appendCollection("media-col-default", mediaCols.front());
    w.appendCollections("media-col-ready", mediaCols);
    w.appendCollections("media-col-database", mediaCols);
    w.appendCollections("media-size-supported", mediaSizes);
    w.appendStrings(Tag::keyword, "media-col-supported",
                    {"media-size", "media-top-margin", "media-bottom-margin", "media-left-margin",
                     "media-right-margin"});
    // Writes four attributes, from media-top-margin-supported to media-right-margin-supported, all
    // with the value 0.
    for (const char* side : {"top", "bottom", "left", "right"})
        w.appendInteger(std::string("media-") + side + "-margin-supported", 0);
    w.appendStrings(Tag::keyword, "job-creation-attributes-supported", {"copies", "media", "media-col"});
    w.appendStrings(Tag::keyword, "urf-supported", ipp::AirPrint::urfCapabilities());
    w.appendStrings(Tag::keyword, "print-color-mode-supported", {"auto", "color", "monochrome"});
    w.appendText(Tag::keyword, "print-color-mode-default", "color");
    w.appendResolution("printer-resolution-supported", 300, 300, 3);
    w.appendResolution("printer-resolution-default", 300, 300, 3);
    w.appendEnum("print-quality-supported", 4);
    w.appendEnum("print-quality-default", 4);
    w.appendText(Tag::keyword, "sides-supported", "one-sided");
    w.appendText(Tag::keyword, "sides-default", "one-sided");
    w.appendInteger("copies-default", 1);
    // The same limits that requestedCopies applies to a request: a client asking for 1000 gets
    // 999.
    w.appendRange("copies-supported", 1, 999);
    w.appendBoolean("color-supported", true);
    w.appendInteger("queued-job-count", 0);
    w.appendInteger("printer-type", 0);
    w.appendBoolean("multiple-document-jobs-supported", false);
    w.appendBoolean("multiple-operation-time-out-supported", false);
    w.appendRange("job-k-octets-supported", 0, kInt32Max);
    w.appendTag(Tag::endOfAttributes);
    return w.take();
}

// As with the printer's state, the enumerator values are the protocol's numbers and must not be
// reordered.
std::int32_t ippJobState(State state) { return static_cast<std::int32_t>(state); }

std::string_view jobStateReason(State state) {
    // There is no default label, so a compiler that checks switches can point out a state added
    // later. The return after the switch covers values outside the enumeration.
    switch (state) {
    case State::pending: return "none";
    case State::held: return "job-hold-until-specified";
    case State::processing: return "job-printing";
    case State::canceled: return "job-canceled-by-user";
    case State::stopped: return "aborted-by-system";
    case State::completed: return "job-completed-successfully";
    }
    return "none";
}

// Appends only the attributes, not the group tag. The caller has to write Tag::jobAttributes first
// and can add more to the same group afterwards.
void jobAttributes(IPPWriter& w, std::int32_t jobID, State state) {
    w.appendInteger("job-id", jobID);
    w.appendText(Tag::uri, "job-uri", "ipp://localhost/jobs/" + numbers::toString(jobID));
    w.appendEnum("job-state", ippJobState(state));
    w.appendText(Tag::keyword, "job-state-reasons", jobStateReason(state));
}

std::string jobsResponse(std::int32_t requestID, const std::vector<JobStore::Job>& jobs) {
    IPPWriter w = ipp::beginResponse(requestID);
    for (const auto& job : jobs) {
        // Each job opens a group of its own, which is how a client tells where one job ends and
        // the next begins. With no jobs the loop adds nothing and the reply is the same as a
        // minimal one.
        w.appendTag(Tag::jobAttributes);
        jobAttributes(w, job.id, job.state);
        w.appendText(Tag::nameWithoutLanguage, "job-name", job.name);
    }
    w.appendTag(Tag::endOfAttributes);
    return w.take();
}

// The caller passes the current time, so the fields that depend on it share one instant within a
// reply.
std::string jobAttributesResponse(std::int32_t requestID, const JobStore::Job& job, JobStore::TimePoint now) {
    IPPWriter w = ipp::beginResponse(requestID);
    w.appendTag(Tag::jobAttributes);
    jobAttributes(w, job.id, job.state);
    w.appendText(Tag::nameWithoutLanguage, "job-name", job.name);
    const std::int32_t created = unixSeconds(job.created);
    w.appendInteger("time-at-creation", created);
    // Processing is reported one second after creation. At the 32-bit limit the second is not
    // added, since signed overflow would be undefined.
    w.appendInteger("time-at-processing", created == kInt32Max ? created : created + 1);
    w.appendInteger("time-at-completed", JobStore::isTerminal(job.state) ? unixSeconds(now) : 0);
    w.appendInteger("job-printer-up-time", unixSeconds(now));
    w.appendTag(Tag::endOfAttributes);
    return w.take();
}

} // namespace brevanto::server
