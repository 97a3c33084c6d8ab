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

namespace {

// The bytes of one job, a run at a time.
class ZPLJob {
public:
    ZPLJob(const PrinterOptions& options, std::size_t reserve)
        : options_(options),
          everyN_(options.operationMode == "Cutter" && options.cutterMode == "EveryNLabels"),
          n_(std::max<std::int64_t>(options.cutterInterval, 1)),
          neverBackfeed_(options.backfeedMode == "Never") {
        out_.reserve(reserve);
        line(out_, "~SD", std::clamp<std::int64_t>(options.density, 0, 30));

        // Everything of a label format but the page size, field and quantity is
        // the same for every label of the job.
        line(setup_, "^LH" + toString(options.offsetX) + ",0");
        line(setup_, "^LT", options.offsetY);
        line(media_, options.ribbon ? "^MTT" : "^MTD");
        line(media_, std::string("^MN") + mediaTrackingLetter(options.edgeSensing));
        line(media_, std::string("^MM") + printModeLetter(options.operationMode));
        if (options.speed > 0) line(media_, "^PR", options.speed);
        if (options.feedDistance > 0) line(media_, "~TA", options.feedDistance);
        line(media_, options.orientation == "Flipped" ? "^POI" : "^PON");
        line(media_, options.mirror ? "^PMY" : "^PMN");
        line(media_, options.invert ? "^LRY" : "^LRN");
    }

    // Room for runs of these pages, each run one format (every label one
    // when cutting every N labels).
    static std::size_t reserveFor(const std::vector<PrintRun>& runs, const PrinterOptions& options) {
        const bool everyN = options.operationMode == "Cutter" && options.cutterMode == "EveryNLabels";
        std::size_t reserve = 16;
        for (const auto& r : runs) {
            const auto formats = static_cast<std::size_t>(everyN ? r.count : 1);
            reserve += formats * (r.image.bitmap.size() * 2 + 256);
        }
        return reserve;
    }

    void run(const PrintImage& page, std::int64_t count) {
        if (everyN_ && count > 1) {
            // One format per label, the field encoded once for all of them.
            const std::string field = ZPLImageEncoder::graphicField(page);
            for (std::int64_t k = 0; k < count; ++k) labelFormat(page, &field, 1);
        } else {
            labelFormat(page, nullptr, everyN_ ? 1 : count);
        }
    }

    std::size_t size() const { return out_.size(); }
    Bytes take() { return std::move(out_); }
    // The buffer stays for the formats still to come.
    void drain(const std::function<void(std::span<const std::uint8_t>)>& sink) {
        if (out_.empty()) return;
        sink(out_);
        out_.clear();
    }

private:
    // `field` is the page's graphic field already encoded, or null to encode
    // it in place.
    void labelFormat(const PrintImage& page, const std::string* field, std::int64_t quantity) {
        line(out_, "^XA");
        out_.insert(out_.end(), setup_.begin(), setup_.end());
        line(out_, "^PW", page.width);
        line(out_, "^LL", page.height);
        out_.insert(out_.end(), media_.begin(), media_.end());
        // ^XB suppresses the backfeed; when cutting every N labels only the
        // N-th label may feed back to the cut position.
        if (neverBackfeed_ || (everyN_ && (written_ + 1) % n_ != 0)) line(out_, "^XB");
        line(out_, "^FO0,0");
        if (field) append(out_, *field);
        else appendGraphicField(out_, page);
        line(out_, "^FS");
        line(out_, "^PQ", quantity);
        if (options_.pauseBetweenLabels) line(out_, "^PP");
        line(out_, "^XZ");
        written_ += quantity;
    }

    const PrinterOptions& options_;
    const bool everyN_;
    const std::int64_t n_;
    const bool neverBackfeed_;
    Bytes out_, setup_, media_;
    std::int64_t written_ = 0;
};

class ZPLJobBuilder final : public JobBuilder {
public:
    ZPLJobBuilder(const PrinterOptions& options, std::size_t reserve) : options_(options), job_(options_, reserve) {}

    void add(PrintImage page, std::int64_t count) override {
        if (bad_) return;
        if (pending_ && pending_->image == page) {
            pending_->count += count;
            return;
        }
        flush();
        if ((bad_ = checkPage(page, position_))) return;
        pending_ = PrintRun{std::move(page), count};
    }
    std::size_t size() const override { return job_.size(); }
    void drain(const std::function<void(std::span<const std::uint8_t>)>& sink) override { job_.drain(sink); }
    GeneratorResult finish() override {
        flush();
        if (bad_) return std::unexpected(std::move(*bad_));
        return job_.take();
    }

private:
    void flush() {
        if (!pending_) return;
        job_.run(pending_->image, pending_->count);
        position_ += pending_->count;
        pending_.reset();
    }

    const PrinterOptions options_; // the job keeps a reference to it
    ZPLJob job_;
    std::optional<PrintRun> pending_;
    std::int64_t position_ = 0;
    std::optional<GeneratorError> bad_;
};

} // namespace

GeneratorResult ZPLGenerator::generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const {
    if (auto bad = checkRuns(runs)) return std::unexpected(std::move(*bad));
    ZPLJob job(options, ZPLJob::reserveFor(runs, options));
    for (const auto& run : runs) job.run(run.image, run.count);
    return job.take();
}

std::unique_ptr<JobBuilder> ZPLGenerator::buildJob(const PrinterOptions& options, std::size_t bitmapBytes,
                                                   std::size_t pages) const {
    return std::make_unique<ZPLJobBuilder>(options, 16 + bitmapBytes * 2 + pages * 256);
}

} // namespace brevanto::printing
