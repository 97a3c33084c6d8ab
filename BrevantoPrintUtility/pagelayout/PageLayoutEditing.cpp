/*
 * Works out positions, texts and scales for the layout editor as free functions that keep no
 * state, so each result depends on the arguments and, for the label count, the translation in use.
 */
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditing.h"

#include <algorithm>
#include <cmath>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/model/LabelSizeText.h"

namespace brevanto::utility {

using localisation::Translator;

std::pair<double, double> nudgeTarget(const PageLayoutModel& m, double lw, double lh, NudgeKey key, bool shift) {
    const double step = shift ? 5 : 0.5;
    double dx = 0, dy = 0;
    switch (key) {
    case NudgeKey::left: dx = -step; break;
    case NudgeKey::right: dx = step; break;
    case NudgeKey::up: dy = -step; break;
    case NudgeKey::down: dy = step; break;
    }
    // The footprint is used and not the plain label size, and there is one gap fewer than there
    // are labels. Two columns of 100 mm with a 5 mm gap take 205 mm.
    const auto f = m.labelFootprint(lw, lh);
    const int n = m.columns(), k = m.rows();
    const double extentW = n * f.width + std::max(0, n - 1) * m.gapH;
    const double extentH = k * f.height + std::max(0, k - 1) * m.gapV;
    // On a 210 mm page that 205 mm grid may start at 5 mm at most, so a step right from 4.8 stops
    // at 5 and not 5.3. A grid wider than the page has a limit of 0.
    const double x = std::min(std::max(m.pageWidth() - extentW, 0.0), std::max(m.marginLeft + dx, 0.0));
    const double y = std::min(std::max(m.pageHeight() - extentH, 0.0), std::max(m.marginTop + dy, 0.0));
    return {x, y};
}

std::string pdfPageLine(const PageLayoutModel& m) {
    const std::string size = millimetreCaption(m.pageWidth(), m.pageHeight());
    // A custom page's name is its size already.
    return m.preset == PageLayoutModel::Preset::custom ? size : m.pageSizeText() + " \u00b7 " + size;
}

std::string labelCountText(long long count) {
    // Zero takes the plural form.
    return count == 1 ? Translator::tr("1 label") : Translator::tr("%lld labels", count);
}

double diagramFrameSide(double available, double zoom) { return std::max(40.0, available * zoom - 48); }

namespace strip {

double cellScale(double lw, double lh, double size) {
    // The tighter side decides: a 100 × 150 mm label gives min(4.4, 1.73), so about 1.73 points
    // per millimetre at size 1.
    return std::min(440 / std::max(1.0, lw), 260 / std::max(1.0, lh)) * size;
}

std::vector<model::ExtractionRegionConfig> regions(const PageLayoutModel& m, double lw, double lh) {
    // Sizes are passed as whole hundredths of a millimetre: 101.6 mm becomes 10160.
    return m.makeExtractionGroup(saturatingRound(lw * 100), saturatingRound(lh * 100)).regions;
}

} // namespace strip

} // namespace brevanto::utility
