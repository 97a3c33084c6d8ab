#pragma once
// A colour of a printer's icon as the app stores it: three 32-bit components
// in sRGB, no alpha.
#include <QMetaType>

#include <optional>

#include "platform/json/Json.h"

namespace brevanto::utility {

struct ColorComponents {
    float red = 0;
    float green = 0;
    float blue = 0;

    // {"red", "green", "blue"}; reading needs all three as numbers.
    brevanto::json::Json toJSON() const;
    static std::optional<ColorComponents> fromJSON(const brevanto::json::Json& v);

    friend bool operator==(const ColorComponents&, const ColorComponents&) = default;
};

} // namespace brevanto::utility

Q_DECLARE_METATYPE(brevanto::utility::ColorComponents)
