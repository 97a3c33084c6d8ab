#include "BrevantoPrinting/generators/DymoGenerator.h"

#include <string>

#include "platform/text/Unicode.h"

namespace brevanto::printing {

DymoGenerator::Family DymoGenerator::modelFamily(std::string_view model) {
    const std::string m = text::uppercased(model);
    auto contains = [&](std::string_view word) { return m.find(word) != std::string::npos; };
    for (std::string_view w : {"LABELMANAGER", "LABELPOINT", "LABEL POINT", "MOBILELABELER", "DUO TAPE"})
        if (contains(w)) return Family::tape;
    if (contains("550") || contains("5XL") || contains("WIRELESS")) return Family::labelWriter550;
    return Family::labelWriter;
}

bool DymoGenerator::isLabelWriter550(std::string_view language, std::string_view model) {
    return text::uppercased(language).find("DYMO") != std::string::npos && modelFamily(model) == Family::labelWriter550;
}

} // namespace brevanto::printing
