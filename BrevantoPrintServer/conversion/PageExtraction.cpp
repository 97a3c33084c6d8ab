#include "BrevantoPrintServer/conversion/PageExtraction.h"

#include <cmath>
#include <limits>

#include "platform/pdf/Canvas.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

namespace {

std::string asciiLowercased(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Rounded half away from zero; nullopt when it does not fit an int (a length
// that large cannot be a bitmap anyway).
std::optional<long long> rounded(double v) {
    const double r = std::round(v);
    if (!std::isfinite(r) || r < -9.0e15 || r > 9.0e15) return std::nullopt;
    return static_cast<long long>(r);
}

} // namespace

std::string extractionSizeKey(const model::ExtractionGroupConfig& group) {
    auto w = rounded(static_cast<double>(group.pageWidth) * 72.0 / 2540.0);
    auto h = rounded(static_cast<double>(group.pageHeight) * 72.0 / 2540.0);
    if (!w || !h) return {};
    // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict
    // overlap for a literal + std::string chain.
    std::string key = "w";
    key += numbers::toString(*w);
    key += 'h';
    key += numbers::toString(*h);
    return key;
}

std::optional<model::ExtractionGroupConfig> findExtractionGroup(const model::PrinterConfig& printer,
                                                                std::optional<std::string_view> media) {
    for (const auto& group : printer.extractionGroups)
        if (group.installMode == "printer" && !group.regions.empty()) return group;
    if (!media) return std::nullopt;
    const std::string m = asciiLowercased(*media);
    if (m.empty()) return std::nullopt;
    for (const auto& group : printer.extractionGroups) {
        if (group.installMode != "sizes" || group.regions.empty()) continue;
        const std::string key = asciiLowercased(extractionSizeKey(group));
        std::string name = asciiLowercased(group.name);
        for (char& c : name)
            if (c == ' ') c = '_';
        if (!key.empty() && m.find(key) != std::string::npos) return group; // also covers m == key
        if (!name.empty() && m.find(name) != std::string::npos) return group;
    }
    return std::nullopt;
}

graphics::Image extractRegion(const graphics::Image& page, const model::ExtractionRegionConfig& region,
                              std::int64_t dpiX, std::int64_t dpiY) {
    if (page.empty()) return page;
    const double wx = static_cast<double>(dpiX) / 2540.0;
    const double wy = static_cast<double>(dpiY) / 2540.0;
    auto dotsX = [&](std::int64_t v) { return rounded(static_cast<double>(v) * wx); };
    auto dotsY = [&](std::int64_t v) { return rounded(static_cast<double>(v) * wy); };

    auto w = dotsX(region.labelWidth), h = dotsY(region.labelHeight);
    auto cl = dotsX(region.cropLeft), cr = dotsX(region.cropRight);
    auto ct = dotsY(region.cropTop), cb = dotsY(region.cropBottom);
    if (!w || !h || !cl || !cr || !ct || !cb) return page;
    const long long labelW = std::max(*w, 1LL), labelH = std::max(*h, 1LL);
    if (labelW > std::numeric_limits<int>::max() || labelH > std::numeric_limits<int>::max()) return page;

    // A colour page gives a colour label, anything else a grey one.
    auto canvas = pdf::Canvas::make(static_cast<int>(labelW), static_cast<int>(labelH), page.format);
    if (!canvas) return page;

    // The kept part: from (cl, ct), at least one dot each way, clipped to the page.
    const long long pw = page.width, ph = page.height;
    const long long keptW = std::max(pw - *cl - *cr, 1LL);
    const long long keptH = std::max(ph - *ct - *cb, 1LL);
    const long long x0 = std::max(*cl, 0LL), y0 = std::max(*ct, 0LL);
    const long long x1 = std::min(*cl + keptW, pw), y1 = std::min(*ct + keptH, ph);
    const bool outside = x1 <= x0 || y1 <= y0;

    const long long r = ((region.rotation % 360) + 360) % 360;
    const double s = static_cast<double>(region.scale) / 100.0;
    canvas->translate(static_cast<double>(region.offsetX) * wx, static_cast<double>(region.offsetY) * wy);
    canvas->rotate(static_cast<double>(r));
    canvas->scale(s, s);
    if (outside) {
        // Nothing of the page is left: the whole page goes where the kept
        // part's corner would have been.
        canvas->translate(static_cast<double>(*cl), static_cast<double>(*ct));
    } else {
        canvas->clip(static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1 - x0),
                     static_cast<double>(y1 - y0));
    }
    if (!canvas->drawImage(page)) return page;
    auto label = canvas->image();
    if (!label) return page;
    return std::move(*label);
}

} // namespace brevanto::server
