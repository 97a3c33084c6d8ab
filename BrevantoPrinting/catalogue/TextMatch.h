#pragma once
// How catalogue lookups compare a caller's make or model with the table's:
// the whole text, case and blanks significant, canonically equivalent
// Unicode sequences equal. The table is ASCII, so an ASCII argument is
// compared byte for byte and only other texts are normalised.
#include <algorithm>
#include <string_view>

#include "platform/text/Collation.h"

namespace brevanto::printing::catalogue {

class ExactText {
public:
    explicit ExactText(std::string_view wanted)
        : wanted_(wanted),
          ascii_(std::all_of(wanted.begin(), wanted.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {}

    bool equals(std::string_view candidate) const {
        if (ascii_) return candidate == wanted_;
        return text::canonicallyEqual(candidate, wanted_);
    }

private:
    std::string_view wanted_;
    bool ascii_;
};

} // namespace brevanto::printing::catalogue
