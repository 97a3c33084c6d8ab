#include "BrevantoPrintUtility/pagelayout/PageLayoutModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/model/LabelSizeText.h"
#include "platform/text/Format.h"

namespace brevanto::utility {

using localisation::Translator;
using model::ExtractionGroupConfig;
using model::ExtractionRegionConfig;

namespace {

struct PresetSize {
    PageLayoutModel::Preset preset;
    double shortSide;
    double longSide;
};
constexpr PresetSize presetSizes[] = {
    {PageLayoutModel::Preset::a4, 210, 297},
    {PageLayoutModel::Preset::letter, 215.9, 279.4},
    {PageLayoutModel::Preset::a5, 148, 210},
    {PageLayoutModel::Preset::a6, 105, 148},
};

double roundToTenth(double v) { return std::round(10 * v) / 10; }

int normalisedDegrees(std::int64_t r) { return static_cast<int>(((r % 360) + 360) % 360); }

template <class T>
T clampInto(T v, T lo, T hi) {
    return std::min(std::max(v, lo), hi);
}

// Clamping a position onto the page with `room` beside the label.
double clampOnto(double p, double room) {
    if (p <= 0) return 0;
    if (room <= 0) return 0;
    return std::min(p, room);
}

// Counts of labels that fit: ⌊page / label⌋ held within 1…12 before it
// becomes an int, so a tiny label or a huge page cannot overflow it.
int fittingCount(double page, double label) {
    const double n = std::floor(page / std::max(1.0, label));
    if (!(n >= 1)) return 1;
    return n >= 12 ? 12 : static_cast<int>(n);
}

std::string gridText(int columns, int rows) { return std::to_string(columns) + "\u00d7" + std::to_string(rows); }

std::uint64_t distance(std::int64_t a, std::int64_t b) {
    // Unsigned arithmetic gives the exact difference of any two int64s.
    return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                 : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

std::int64_t saturatingNeg(std::int64_t v) {
    return v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -v;
}

// The distinct positions among values: sorted, a value more than 3 mm beyond
// the last one kept starts a new one.
std::vector<double> distinctPositions(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::vector<double> kept;
    for (double v : values)
        if (kept.empty() || v > kept.back() + 3) kept.push_back(v);
    return kept;
}

std::optional<double> uniformGap(const std::vector<double>& positions, double size) {
    if (positions.size() < 2) return 0.0;
    const double first = positions[1] - positions[0];
    for (std::size_t i = 1; i < positions.size(); ++i)
        if (std::abs((positions[i] - positions[i - 1]) - first) > 3) return std::nullopt;
    const double gap = roundToHalf(first - size);
    return gap > 0 ? gap : 0.0;
}

} // namespace

std::int64_t saturatingRound(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

std::string formatTenths(double v) {
    auto text = text::format("%g", roundToTenth(v));
    return text ? *text : std::string();
}

std::string shownTenths(double v) { return lengthText(v, SizeUnit::millimetres); }

CropInsets CropInsets::clamped(double width, double height) const {
    CropInsets c;
    c.l = std::min(std::max(0.0, width - 1), std::max(0.0, l));
    c.t = std::min(std::max(0.0, height - 1), std::max(0.0, t));
    c.r = std::min(std::max(0.0, width - 1 - c.l), std::max(0.0, r));
    c.b = std::min(std::max(0.0, height - 1 - c.t), std::max(0.0, b));
    return c;
}

std::optional<LayoutGrid> gridFromOrigins(const std::vector<FoundOrigin>& origins, double w, double h) {
    if (origins.size() < 2) return std::nullopt;
    std::vector<double> xs, ys;
    for (const FoundOrigin& o : origins) xs.push_back(o.x), ys.push_back(o.y);
    const std::vector<double> columns = distinctPositions(std::move(xs));
    const std::vector<double> rows = distinctPositions(std::move(ys));
    if (columns.size() * rows.size() != origins.size() || columns.size() > 12 || rows.size() > 12)
        return std::nullopt;
    auto gapH = uniformGap(columns, w);
    auto gapV = uniformGap(rows, h);
    if (!gapH || !gapV) return std::nullopt;
    return LayoutGrid{columns.front(), rows.front(), static_cast<int>(columns.size()), static_cast<int>(rows.size()),
                      *gapH, *gapV};
}

std::string_view PageLayoutModel::rawValue(Preset p) {
    switch (p) {
    case Preset::a4: return "A4";
    case Preset::letter: return "US Letter";
    case Preset::a5: return "A5";
    case Preset::a6: return "A6";
    case Preset::custom: return "Custom";
    }
    return "A4";
}

std::optional<PageLayoutModel::Preset> PageLayoutModel::presetFromRawValue(std::string_view raw) {
    for (Preset p : allPresets)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

std::string PageLayoutModel::title(Preset p) {
    return p == Preset::custom ? Translator::tr("Custom") : std::string(rawValue(p));
}

double PageLayoutModel::pageWidth() const {
    double w = customW, h = customH;
    for (const PresetSize& s : presetSizes)
        if (s.preset == preset) w = s.shortSide, h = s.longSide;
    return landscape ? h : w;
}

double PageLayoutModel::pageHeight() const {
    double w = customW, h = customH;
    for (const PresetSize& s : presetSizes)
        if (s.preset == preset) w = s.shortSide, h = s.longSide;
    return landscape ? w : h;
}

std::string PageLayoutModel::pageSizeText() const {
    if (preset != Preset::custom) return title(preset);
    return labelSizeName(pageWidth(), pageHeight(), SizeUnit::millimetres);
}

std::string PageLayoutModel::layoutSummary() const {
    const std::string page = pageSizeText();
    const auto count = static_cast<long long>(labelCount());
    std::string out;
    if (isSingle())
        out = Translator::tr("1 label per %@ page.", page);
    else if (count == 1)
        out = Translator::tr("1 label per %@ page, in columns \u00d7 rows: %lld \u00d7 %lld.", page,
                             static_cast<long long>(across), static_cast<long long>(down));
    else
        out = Translator::tr("%lld labels per %@ page, in columns \u00d7 rows: %lld \u00d7 %lld.", count, page,
                             static_cast<long long>(across), static_cast<long long>(down));
    if (rotation != 0) out += " " + Translator::tr("Labels turned by %lld\u00b0.", static_cast<long long>(rotation));
    if (scale != 100) out += " " + Translator::tr("Labels scaled to %lld%%.", static_cast<long long>(scale));
    return out;
}

std::string PageLayoutModel::summary() const { return layoutSummary() + " " + installsAsText(installAsSize); }

std::string PageLayoutModel::installsAsText(bool asSize) {
    return asSize ? Translator::tr("Installs as a paper size.") : Translator::tr("Installs as a separate printer.");
}

PageLayoutModel::Size PageLayoutModel::labelFootprint(double lw, double lh) const {
    const double s = std::max(scale, 1) / 100.0;
    const bool turned = normalisedDegrees(rotation) % 180 != 0;
    return turned ? Size{lh / s, lw / s} : Size{lw / s, lh / s};
}

void PageLayoutModel::matchPageSize(double a, double b) {
    const double lo = std::min(a, b), hi = std::max(a, b);
    for (const PresetSize& s : presetSizes)
        if (std::abs(lo - s.shortSide) <= 1.5 && std::abs(hi - s.longSide) <= 1.5) {
            preset = s.preset;
            landscape = a > b;
            return;
        }
    preset = Preset::custom;
    landscape = false;
    customW = roundToTenth(a);
    customH = roundToTenth(b);
}

void PageLayoutModel::fitGrid(double lw, double lh) {
    const Size f = labelFootprint(lw, lh);
    across = fittingCount(pageWidth(), f.width);
    down = fittingCount(pageHeight(), f.height);
    marginLeft = marginTop = gapH = gapV = 0;
}

double PageLayoutModel::neededWidth(double lw, double lh) const {
    const int n = columns();
    return marginLeft + n * labelFootprint(lw, lh).width + std::max(0, n - 1) * gapH;
}

double PageLayoutModel::neededHeight(double lw, double lh) const {
    const int n = rows();
    return marginTop + n * labelFootprint(lw, lh).height + std::max(0, n - 1) * gapV;
}

bool PageLayoutModel::labelsFit(double lw, double lh) const {
    return neededWidth(lw, lh) <= pageWidth() + 0.01 && neededHeight(lw, lh) <= pageHeight() + 0.01;
}

// A single label turned or scaled keeps its centre, clamped onto the page.
void PageLayoutModel::keepCentre(Size before, double lw, double lh) {
    if (!isSingle()) return;
    const Size after = labelFootprint(lw, lh);
    const double cx = marginLeft + before.width / 2, cy = marginTop + before.height / 2;
    marginLeft = roundToHalf(clampOnto(cx - after.width / 2, pageWidth() - after.width));
    marginTop = roundToHalf(clampOnto(cy - after.height / 2, pageHeight() - after.height));
}

void PageLayoutModel::setRotation(int degrees, double lw, double lh) {
    const int r = normalisedDegrees(degrees);
    if (r == rotation) return;
    const Size before = labelFootprint(lw, lh);
    rotation = r;
    keepCentre(before, lw, lh);
}

void PageLayoutModel::setScale(int percent, double lw, double lh) {
    const int v = clampInto(percent, 10, 400);
    if (v == scale) return;
    const Size before = labelFootprint(lw, lh);
    scale = v;
    keepCentre(before, lw, lh);
}

bool PageLayoutModel::applyAnalysis(const PDFPageAnalysis& analysis, double lw, double lh) {
    scale = 100;
    crop = {};
    matchPageSize(analysis.pageWidth, analysis.pageHeight);
    if (!analysis.label) {
        rotation = 0;
        marginLeft = marginTop = 0;
        if (!isSingle()) fitGrid(lw, lh);
        return false;
    }
    const FoundLabel& found = *analysis.label;
    rotation = found.rotated ? 90 : 0;
    scale = found.scale;
    marginLeft = found.x;
    marginTop = found.y;
    if (!isSingle()) {
        const double s = std::max(found.scale, 1) / 100.0;
        const double w = (found.rotated ? lh : lw) / s, h = (found.rotated ? lw : lh) / s;
        if (auto grid = gridFromOrigins(found.origins, w, h)) {
            marginLeft = grid->left, marginTop = grid->top;
            across = grid->across, down = grid->down;
            gapH = grid->gapH, gapV = grid->gapV;
        } else if (!found.origins.empty()) {
            marginLeft = found.origins.front().x;
            marginTop = found.origins.front().y;
        }
    }
    return true;
}

ExtractionGroupConfig PageLayoutModel::makeExtractionGroup(std::int64_t lw, std::int64_t lh,
                                                           std::optional<std::string> name) const {
    const double s = std::max(scale, 1) / 100.0;
    const int rot = normalisedDegrees(rotation);
    const bool turned = rot % 180 != 0;
    const double w = static_cast<double>(turned ? lh : lw) / s, h = static_cast<double>(turned ? lw : lh) / s;
    const CropInsets c = CropInsets{crop.l * 100, crop.t * 100, crop.r * 100, crop.b * 100}.clamped(w, h);
    const bool noCrop = c.isZero();
    const int cols = columns(), rowCount = rows();

    const std::int64_t ml = saturatingRound(marginLeft * 100), mt = saturatingRound(marginTop * 100);
    const std::int64_t gh = saturatingRound(gapH * 100), gv = saturatingRound(gapV * 100);
    const std::int64_t pw = saturatingRound(pageWidth() * 100), ph = saturatingRound(pageHeight() * 100);
    const std::int64_t lws = saturatingRound(s * w), lhs = saturatingRound(s * h);

    ExtractionGroupConfig group;
    group.name = name ? *name : pageSizeText() + " " + gridText(cols, rowCount);
    group.pageWidth = pw;
    group.pageHeight = ph;
    group.installMode = installAsSize ? "sizes" : "printer";
    group.nameMode = "append";
    group.customName.clear();
    group.gridAcross = cols;
    group.gridDown = rowCount;
    group.gridHGap = gh;
    group.gridVGap = gv;
    for (int r = 0; r < rowCount; ++r)
        for (int col = 0; col < cols; ++col) {
            const double left = static_cast<double>(ml) + col * (w + static_cast<double>(gh));
            const double top = static_cast<double>(mt) + r * (h + static_cast<double>(gv));
            const std::int64_t xs = saturatingRound(s * left), ys = saturatingRound(s * top);
            ExtractionRegionConfig region;
            region.name = "R" + std::to_string(r + 1) + "C" + std::to_string(col + 1);
            region.labelWidth = lw;
            region.labelHeight = lh;
            switch (rot) {
            case 90: region.offsetX = saturatingAdd(ys, lhs), region.offsetY = saturatingNeg(xs); break;
            case 180: region.offsetX = saturatingAdd(xs, lws), region.offsetY = saturatingAdd(ys, lhs); break;
            case 270: region.offsetX = saturatingNeg(ys), region.offsetY = saturatingAdd(xs, lws); break;
            default: region.offsetX = saturatingNeg(xs), region.offsetY = saturatingNeg(ys); break;
            }
            region.scale = scale;
            region.rotation = rotation;
            if (noCrop) {
                region.cropLeft = region.cropTop = region.cropRight = region.cropBottom = 0;
            } else {
                region.cropLeft = std::max<std::int64_t>(0, saturatingRound(left + c.l));
                region.cropTop = std::max<std::int64_t>(0, saturatingRound(top + c.t));
                region.cropRight =
                    std::max<std::int64_t>(0, saturatingRound(static_cast<double>(pw) - (left + w) + c.r));
                region.cropBottom =
                    std::max<std::int64_t>(0, saturatingRound(static_cast<double>(ph) - (top + h) + c.b));
            }
            group.regions.push_back(std::move(region));
        }
    return group;
}

PageLayoutModel PageLayoutModel::fromExtractionGroup(const ExtractionGroupConfig& group) {
    PageLayoutModel m;
    const double pw = static_cast<double>(group.pageWidth) / 100, ph = static_cast<double>(group.pageHeight) / 100;
    m.matchPageSize(pw, ph);
    if (m.preset == Preset::custom) m.customW = pw, m.customH = ph;
    m.installAsSize = group.installMode != "printer";
    m.across = static_cast<int>(clampInto<std::int64_t>(group.gridAcross, 1, 12));
    m.down = static_cast<int>(clampInto<std::int64_t>(group.gridDown, 1, 12));
    m.gapH = static_cast<double>(group.gridHGap) / 100;
    m.gapV = static_cast<double>(group.gridVGap) / 100;
    m.layout = m.across * m.down == 1 ? Layout::single : Layout::several;
    if (group.regions.empty()) return m;

    const ExtractionRegionConfig& first = group.regions.front();
    m.scale = static_cast<int>(clampInto<std::int64_t>(first.scale, 10, 400));
    const double s = m.scale / 100.0;
    m.rotation = normalisedDegrees(first.rotation) / 90 * 90;
    // In doubles: stored values anywhere in int64 cannot overflow here.
    const double ox = static_cast<double>(first.offsetX), oy = static_cast<double>(first.offsetY);
    const double lw = static_cast<double>(first.labelWidth), lh = static_cast<double>(first.labelHeight);
    double px = -ox, py = -oy;
    switch (m.rotation) {
    case 90: px = -oy, py = ox - lw; break;
    case 180: px = ox - lw, py = oy - lh; break;
    case 270: px = oy - lh, py = -ox; break;
    default: break;
    }
    const double left = px / s, top = py / s;
    m.marginLeft = std::round(left) / 100;
    m.marginTop = std::round(top) / 100;
    const double cropSum = static_cast<double>(first.cropLeft) + static_cast<double>(first.cropTop) +
                           static_cast<double>(first.cropRight) + static_cast<double>(first.cropBottom);
    if (cropSum > 0) {
        const bool turned = m.rotation % 180 != 0;
        const double w = (turned ? lh : lw) / s, h = (turned ? lw : lh) / s;
        auto inset = [](double v) {
            const double r = roundToHalf(v / 100);
            return r > 0 ? r : 0.0;
        };
        m.crop.l = inset(static_cast<double>(first.cropLeft) - left);
        m.crop.t = inset(static_cast<double>(first.cropTop) - top);
        m.crop.r = inset(w + left - static_cast<double>(group.pageWidth) + static_cast<double>(first.cropRight));
        m.crop.b = inset(h + top - static_cast<double>(group.pageHeight) + static_cast<double>(first.cropBottom));
    }
    return m;
}

bool PageLayoutModel::isRegularGroup(const ExtractionGroupConfig& group) {
    if (group.regions.empty()) return true;
    const ExtractionRegionConfig& first = group.regions.front();
    const ExtractionGroupConfig rebuilt =
        fromExtractionGroup(group).makeExtractionGroup(first.labelWidth, first.labelHeight);
    if (rebuilt.regions.size() != group.regions.size()) return false;
    for (std::size_t i = 0; i < group.regions.size(); ++i) {
        const ExtractionRegionConfig& a = group.regions[i];
        const ExtractionRegionConfig& b = rebuilt.regions[i];
        if (a.labelWidth != b.labelWidth || a.labelHeight != b.labelHeight) return false;
        if (a.scale != b.scale) return false;
        if (normalisedDegrees(a.rotation) != b.rotation) return false;
        for (auto [x, y] : {std::pair{a.offsetX, b.offsetX}, std::pair{a.offsetY, b.offsetY},
                            std::pair{a.cropLeft, b.cropLeft}, std::pair{a.cropTop, b.cropTop},
                            std::pair{a.cropRight, b.cropRight}, std::pair{a.cropBottom, b.cropBottom}})
            if (distance(x, y) > 3) return false;
    }
    return true;
}

} // namespace brevanto::utility
