#pragma once
// The rules of the extraction assistant and the extraction groups list that
// are not widgets: the label sizes offered and their picker texts, the names
// a group and its separate printer get, the notes after reading a PDF, the
// group that "Save" hands back, and a card's summary and thumbnail.
#include <optional>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/pagelayout/PageDiagramGeometry.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutModel.h"
#include "shared-model/ExtractionGroupConfig.h"
#include "shared-model/LabelSizeConfig.h"

namespace brevanto::utility::extraction {

// "4 × 6 in · 101.6 × 152.4 mm".
std::string sizeOptionText(const model::LabelSizeConfig& size);
// The printer's sizes (or the 4 × 6 in default), with the edited group's
// label size appended as "Custom" when none of them has it.
std::vector<model::LabelSizeConfig> offeredSizes(const std::vector<model::LabelSizeConfig>& sizes,
                                                 const std::optional<model::ExtractionGroupConfig>& existing);
// The first offered size whose picker text is `title`, else the first.
model::LabelSizeConfig selectedSize(const std::vector<model::LabelSizeConfig>& offered, const std::string& title);
// The picker text chosen when an edited group opens: the size of its first
// region, else the first offered size.
std::string initialSizeTitle(const std::vector<model::LabelSizeConfig>& offered,
                             const std::optional<model::ExtractionGroupConfig>& existing);

// "A4 1×1": the page-size text and the grid.
std::string suggestedName(const PageLayoutModel& page);
// The typed name, or the suggested one when it is blank; trimmed.
std::string groupName(const std::string& typed, const PageLayoutModel& page);
// The separate printer's name after "Installs as:".
std::string installedName(const std::string& typed, const PageLayoutModel& page, const std::string& nameMode,
                          const std::string& printerName);
// The note after a PDF was read: found at 100 %, found scaled, not found.
std::string analysisNote(bool found, int scale);
// "That PDF couldn’t be read."
std::string unreadableNote();

// What "Add Extraction" or "Save" hands back: the layout's group with the
// chosen size and name; an edited group keeps its id, custom name and, when
// the count is unchanged, its region names.
model::ExtractionGroupConfig finishedGroup(const PageLayoutModel& page, const model::LabelSizeConfig& size,
                                           const std::string& typedName, const std::string& nameMode,
                                           const std::optional<model::ExtractionGroupConfig>& existing);

// A card's "3 labels, installed as a separate printer".
std::string groupSummary(const model::ExtractionGroupConfig& group);
// The display-only diagram of a card.
PageDiagramGeometry::Input thumbnail(const model::ExtractionGroupConfig& group);

std::string trimmed(const std::string& text);

} // namespace brevanto::utility::extraction
