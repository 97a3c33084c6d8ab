#include "BrevantoPrintUtility/model/ColorComponents.h"

namespace brevanto::utility {

using brevanto::json::Json;

Json ColorComponents::toJSON() const {
    // nlohmann keeps object keys sorted, which puts "blue" first; the order
    // of the keys carries no meaning for a reader.
    Json j = Json::object();
    j["red"] = static_cast<double>(red);
    j["green"] = static_cast<double>(green);
    j["blue"] = static_cast<double>(blue);
    return j;
}

std::optional<ColorComponents> ColorComponents::fromJSON(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    ColorComponents c;
    for (auto [key, out] : {std::pair{"red", &c.red}, {"green", &c.green}, {"blue", &c.blue}}) {
        const Json* m = json::member(v, key);
        if (!m) return std::nullopt;
        auto d = json::asDouble(*m);
        if (!d) return std::nullopt;
        *out = static_cast<float>(*d);
    }
    return c;
}

} // namespace brevanto::utility
