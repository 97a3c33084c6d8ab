#include "BrevantoPrinting/generators/ZPLGenerator.h"

#include <algorithm>
#include <string_view>

#include "BrevantoPrinting/core/CommandBytes.h"
#include "platform/text/Numbers.h"

namespace brevanto::printing {

namespace {

using numbers::toString;

void append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

void line(Bytes& out, std::string_view s) {
    append(out, s);
    out.push_back('\n');
}

void line(Bytes& out, std::string_view command, std::int64_t value) {
    append(out, command);
    append(out, toString(value));
    out.push_back('\n');
}

char mediaTrackingLetter(const std::string& edgeSensing) {
    if (edgeSensing == "Continuous") return 'N';
    if (edgeSensing == "BlackMark") return 'M';
    return 'Y';
}

char printModeLetter(const std::string& operationMode) {
    if (operationMode == "PeelOff") return 'P';
    if (operationMode == "Rewind") return 'R';
    if (operationMode == "Applicator") return 'A';
    if (operationMode == "Cutter") return 'C';
    return 'T';
}

} // namespace

namespace {

// Writes the field straight into `out` (a std::string or Bytes), so a page of
// a job is hex-encoded once, into its final place.
template <class Out>
void appendGraphicField(Out& out, const PrintImage& page) {
    const auto total = toString(static_cast<std::uint64_t>(page.bitmap.size()));
    const std::string head = "^GFA," + total + "," + total + "," + toString(page.bytesPerRow()) + ",";
    const std::size_t start = out.size();
    out.resize(start + head.size() + page.bitmap.size() * 2);
    auto* p = reinterpret_cast<char*>(out.data()) + start;
    p = std::copy(head.begin(), head.end(), p);
    writeHex(p, page.bitmap);
}

} // namespace

std::string ZPLImageEncoder::graphicField(const PrintImage& page) {
    std::string field;
    appendGraphicField(field, page);
    return field;
}

std::expected<std::string, GeneratorError> ZPLImageEncoder::encode(const PrintImage& page) const {
    if (auto bad = checkPages(std::span<const PrintImage>(&page, 1))) return std::unexpected(std::move(*bad));
    return graphicField(page);
}

GeneratorResult ZPLGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult ZPLGenerator::generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const {
    if (auto bad = checkRuns(runs)) return std::unexpected(std::move(*bad));

    const char mediaTracking = mediaTrackingLetter(options.edgeSensing);
    const char printMode = printModeLetter(options.operationMode);
    const bool everyN = options.operationMode == "Cutter" && options.cutterMode == "EveryNLabels";
    const std::int64_t n = std::max<std::int64_t>(options.cutterInterval, 1);
    const bool neverBackfeed = options.backfeedMode == "Never";

    std::size_t reserve = 16;
    for (const auto& r : runs) {
        const auto formats = static_cast<std::size_t>(everyN ? r.count : 1);
        reserve += formats * (r.image.bitmap.size() * 2 + 256);
    }
    Bytes out;
    out.reserve(reserve);

    line(out, "~SD", std::clamp<std::int64_t>(options.density, 0, 30));

    // Everything of a label format but the page size, field and quantity is
    // the same for every label of the job.
    Bytes setup;
    line(setup, "^LH" + toString(options.offsetX) + ",0");
    line(setup, "^LT", options.offsetY);
    Bytes media;
    line(media, options.ribbon ? "^MTT" : "^MTD");
    line(media, std::string("^MN") + mediaTracking);
    line(media, std::string("^MM") + printMode);
    if (options.speed > 0) line(media, "^PR", options.speed);
    if (options.feedDistance > 0) line(media, "~TA", options.feedDistance);
    line(media, options.orientation == "Flipped" ? "^POI" : "^PON");
    line(media, options.mirror ? "^PMY" : "^PMN");
    line(media, options.invert ? "^LRY" : "^LRN");

    std::int64_t written = 0;
    // `field` is the page's graphic field already encoded, or null to encode
    // it in place.
    auto labelFormat = [&](const PrintImage& page, const std::string* field, std::int64_t quantity) {
        line(out, "^XA");
        out.insert(out.end(), setup.begin(), setup.end());
        line(out, "^PW", page.width);
        line(out, "^LL", page.height);
        out.insert(out.end(), media.begin(), media.end());
        // ^XB suppresses the backfeed; when cutting every N labels only the
        // N-th label may feed back to the cut position.
        if (neverBackfeed || (everyN && (written + 1) % n != 0)) line(out, "^XB");
        line(out, "^FO0,0");
        if (field) append(out, *field);
        else appendGraphicField(out, page);
        line(out, "^FS");
        line(out, "^PQ", quantity);
        if (options.pauseBetweenLabels) line(out, "^PP");
        line(out, "^XZ");
        written += quantity;
    };

    for (const auto& run : runs) {
        if (everyN && run.count > 1) {
            // One format per label, the field encoded once for all of them.
            const std::string field = ZPLImageEncoder::graphicField(run.image);
            for (std::int64_t k = 0; k < run.count; ++k) labelFormat(run.image, &field, 1);
        } else {
            labelFormat(run.image, nullptr, everyN ? 1 : run.count);
        }
    }
    return out;
}

} // namespace brevanto::printing
