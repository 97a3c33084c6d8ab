/*
 * Stateless helpers that turn sizes, layouts and groups into the texts and records the extraction
 * screens use. A size is picked by its text: offeredSizes builds the list, sizeOptionText gives
 * the title of an entry, and selectedSize maps a title back to its record, so initialSizeTitle has
 * to build its title with the same function. Label records hold whole hundredths of a millimetre,
 * while the thumbnail works in millimetres. finishedGroup joins the layout, the chosen size and
 * the name into the group that is handed back.
 */
#include "BrevantoPrintUtility/pagelayout/ExtractionRules.h"

#include <algorithm>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/model/LabelSizeText.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditing.h"

namespace brevanto::utility::extraction {

using localisation::Translator;

std::string trimmed(const std::string& text) {
    constexpr const char* blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    // Text of blanks only ends here; going on would call substr with npos, which throws.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    // For "  A4 " first is 2 and last is 3, so two characters from index 2 remain: "A4".
    return text.substr(first, last - first + 1);
}

std::string sizeOptionText(const model::LabelSizeConfig& size) {
    return nameWithCaption(size.name, labelSizeCaption(size.width, size.height));
}

std::vector<model::LabelSizeConfig> offeredSizes(const std::vector<model::LabelSizeConfig>& sizes,
                                                 const std::optional<model::ExtractionGroupConfig>& existing) {
    std::vector<model::LabelSizeConfig> out = sizes;
    // 4 in is 101.6 mm and 6 in is 152.4 mm, stored as 10160 and 15240. The list that leaves here
    // therefore has at least one entry.
    if (out.empty()) out.push_back({model::makeUUIDString(), "4 \u00d7 6 in", 10160, 15240});
    if (existing && !existing->regions.empty()) {
        const auto& first = existing->regions.front();
        const bool known = std::any_of(out.begin(), out.end(), [&](const model::LabelSizeConfig& s) {
            // Width and height must both match exactly and in this order, so 15240 by 10160 is not
            // recognised as 10160 by 15240. The name plays no part.
            return s.width == first.labelWidth && s.height == first.labelHeight;
        });
        if (!known) out.push_back({model::makeUUIDString(), Translator::tr("Custom"), first.labelWidth, first.labelHeight});
    }
    return out;
}

model::LabelSizeConfig selectedSize(const std::vector<model::LabelSizeConfig>& offered, const std::string& title) {
    for (const auto& s : offered)
        if (sizeOptionText(s) == title) return s;
    // The fallback record for an empty list has an empty id, unlike the one offeredSizes makes.
    return offered.empty() ? model::LabelSizeConfig{"", "4 \u00d7 6 in", 10160, 15240} : offered.front();
}

std::string initialSizeTitle(const std::vector<model::LabelSizeConfig>& offered,
                             const std::optional<model::ExtractionGroupConfig>& existing) {
    // An empty list has no front() to read, so the title stays empty.
    if (offered.empty()) return {};
    if (existing && !existing->regions.empty()) {
        const auto& first = existing->regions.front();
        for (const auto& s : offered)
            if (s.width == first.labelWidth && s.height == first.labelHeight) return sizeOptionText(s);
    }
    return sizeOptionText(offered.front());
}

std::string suggestedName(const PageLayoutModel& page) {
    // Columns come before rows: two across and three down on A4 gives "A4 2×3".
    return page.pageSizeText() + " " + std::to_string(page.columns()) + "\u00d7" + std::to_string(page.rows());
}

std::string groupName(const std::string& typed, const PageLayoutModel& page) {
    const std::string name = trimmed(typed);
    return name.empty() ? suggestedName(page) : name;
}

std::string installedName(const std::string& typed, const PageLayoutModel& page, const std::string& nameMode,
                          const std::string& printerName) {
    const std::string name = trimmed(typed).empty() ? suggestedName(page) : typed;
    // The outer trim also removes the joining blank when the printer name is empty.
    if (nameMode == "append") return trimmed(printerName + " " + name);
    return name;
}

std::string analysisNote(bool found, int scale) {
    if (!found) return Translator::tr("The label area couldn\u2019t be found automatically. Drag the label into place.");
    if (scale == 100) return Translator::tr("Found the label on the page. Drag it to adjust.");
    // The scale is widened to match %lld, and %% stands for one percent sign: 95 reads as "95%".
    return Translator::tr("Found the label on the page and scaled it to %lld%%. Drag it to adjust.",
                          static_cast<long long>(scale));
}

std::string unreadableNote() { return Translator::tr("That PDF couldn\u2019t be read."); }

model::ExtractionGroupConfig finishedGroup(const PageLayoutModel& page, const model::LabelSizeConfig& size,
                                           const std::string& typedName, const std::string& nameMode,
                                           const std::optional<model::ExtractionGroupConfig>& existing) {
    model::ExtractionGroupConfig group = page.makeExtractionGroup(size.width, size.height, groupName(typedName, page));
    group.nameMode = nameMode;
    if (existing) {
        group.id = existing->id;
        group.customName = existing->customName;
        // Names are carried over by index, so region 0 takes the old name 0. Going from two
        // regions to three keeps none of the old names.
        if (!existing->regions.empty() && existing->regions.size() == group.regions.size())
            for (std::size_t i = 0; i < group.regions.size(); ++i) group.regions[i].name = existing->regions[i].name;
    }
    return group;
}

std::string groupSummary(const model::ExtractionGroupConfig& group) {
    const std::string count = labelCountText(static_cast<long long>(group.regions.size()));
    // A mode other than "printer", even an empty one, is described as a paper size.
    return group.installMode == "printer" ? Translator::tr("%@, installed as a separate printer", count)
                                          : Translator::tr("%@, installed as a paper size", count);
}

PageDiagramGeometry::Input thumbnail(const model::ExtractionGroupConfig& group) {
    const PageLayoutModel m = PageLayoutModel::fromExtractionGroup(group);
    // A group without regions is drawn with a 101.6 by 152.4 mm label.
    double lw = 101.6, lh = 152.4;
    if (!group.regions.empty()) {
        // The cast comes before the division to keep the fraction: 10160 gives 101.6, where whole
        // numbers would give 101.
        lw = static_cast<double>(group.regions.front().labelWidth) / 100;
        lh = static_cast<double>(group.regions.front().labelHeight) / 100;
    }
    const auto footprint = m.labelFootprint(lw, lh);
    PageDiagramGeometry::Input in;
    in.pageW = m.pageWidth(), in.pageH = m.pageHeight();
    in.labelW = footprint.width, in.labelH = footprint.height;
    in.across = m.columns(), in.down = m.rows();
    in.marginLeft = m.marginLeft, in.marginTop = m.marginTop;
    in.gapH = m.gapH, in.gapV = m.gapV;
    return in;
}

} // namespace brevanto::utility::extraction
