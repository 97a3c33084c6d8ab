#pragma once
// The edition drives only printers that speak one of its languages; the app
// narrows the catalogue to them before offering makes and models. Nothing is
// cached: each call reads the catalogue afresh. Any thread.
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::model::Edition {

// Whether one of `languages` is exactly one of printerLanguages, scanned in
// order ("ESC/LABEL" does not count).
bool supportsLanguages(const std::vector<std::string>& languages);

// supportsLanguages of the model's languages: its make's first row when the
// catalogue lacks the model, ["ZPL"] when it lacks the make.
bool supportsModel(std::string_view make, std::string_view model);

// The makes of the catalogue's picker order that have a supported model.
std::vector<std::string> supportedModelsByVendor();

// The supported models of `make`, in the picker order of its models.
std::vector<std::string> supportedModelsForVendor(std::string_view make);

} // namespace brevanto::model::Edition
