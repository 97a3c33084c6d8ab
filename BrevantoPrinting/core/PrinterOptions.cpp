/*
 * Resolves the resolution list, hashes the options and carries them to and from JSON. hash(),
 * toJSON() and fromJSON() each spell out the same fields by hand, so a field added to the struct
 * has to be added to all three. Reading goes through one Reader, which remembers the first failure
 * and turns the remaining reads into no-ops; fromJSON() looks at that error once, at the end. The
 * dpi methods leave the stored list as it is, so the JSON keeps its original length.
 */
#include "BrevantoPrinting/core/PrinterOptions.h"

#include <algorithm>
#include <string_view>

namespace brevanto::printing {

namespace {

// boost::hash_combine's mixing, widened to 64 bits.
void combine(std::size_t& seed, std::size_t v) {
    // The shifted copies of the seed make the result depend on order, so the same two numbers
    // swapped between offsetX and offsetY normally hash differently.
    seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

template <class T>
void feed(std::size_t& seed, const T& v) { combine(seed, std::hash<T>{}(v)); }

std::string missingKey(std::string_view key) {
    return "keyNotFound: the key \"" + std::string(key) + "\" is missing";
}

std::string wrongType(std::string_view key, std::string_view expected) {
    return "typeMismatch: the key \"" + std::string(key) + "\" does not hold " + std::string(expected);
}

// A required reader: the first failure is kept and every later read is skipped.
struct Reader {
    // Only a reference: the JSON object must outlive the reader, and need() returns pointers into
    // it.
    const json::Json& obj;
    std::string error;

    const json::Json* need(std::string_view key) {
        // Keeps the earliest error. With "make" missing and "gap" holding a text, the message
        // names "make", because fromJSON() reads it first.
        if (!error.empty()) return nullptr;
        auto it = obj.find(key);
        if (it == obj.end()) { error = missingKey(key); return nullptr; }
        return &*it;
    }
    void text(std::string_view key, std::string& out) {
        // A null from need() means the error is already set, so the output keeps its old value and
        // nothing more is reported.
        if (const json::Json* v = need(key)) {
            if (auto s = json::asString(*v)) out = *s; else error = wrongType(key, "a string");
        }
    }
    void integer(std::string_view key, std::int64_t& out) {
        if (const json::Json* v = need(key)) {
            if (auto i = json::asInt(*v)) out = *i; else error = wrongType(key, "an integer");
        }
    }
    void flag(std::string_view key, bool& out) {
        if (const json::Json* v = need(key)) {
            if (auto b = json::asBool(*v)) out = *b; else error = wrongType(key, "a boolean");
        }
    }
    void integers(std::string_view key, std::vector<std::int64_t>& out) {
        const json::Json* v = need(key);
        if (!v) return;
        if (!v->is_array()) { error = wrongType(key, "an array of integers"); return; }
        // Collected apart, so a bad element leaves `out` untouched: [203, "x"] fails at the second
        // entry without storing 203. An empty array is accepted and later selects the fallback
        // resolution.
        std::vector<std::int64_t> list;
        for (const auto& el : *v) {
            auto i = json::asInt(el);
            if (!i) { error = wrongType(key, "an array of integers"); return; }
            list.push_back(*i);
        }
        out = std::move(list);
    }
};

} // namespace

// The stored entry comes back unclamped, so a list starting with 0 gives 0; dotsPerInch() is the
// one to divide by.
std::int64_t PrinterOptions::dpiX(std::int64_t fallback) const {
    return resolution.empty() ? fallback : resolution[0];
}

std::int64_t PrinterOptions::dpiY(std::int64_t fallback) const {
    if (resolution.empty()) return fallback;
    // [300] gives 300 for both axes, [203, 406] gives 406 here, and entries after the second are
    // ignored.
    return resolution.size() >= 2 ? resolution[1] : resolution[0];
}

DotsPerInch PrinterOptions::dotsPerInch() const {
    // Each axis is raised on its own: [0, 600] becomes 1 × 600. The empty list has already become
    // 203 × 203 through the default fallback.
    return DotsPerInch{std::max<std::int64_t>(dpiX(), 1), std::max<std::int64_t>(dpiY(), 1)};
}

std::size_t PrinterOptions::hash() const {
    std::size_t h = 0;
    feed(h, language);
    feed(h, make);
    feed(h, model);
    // The count goes in before the elements so that lists of different lengths start from
    // different seeds. [300] and [300, 300] mean the same dpi, but == tells them apart and the
    // hash may too.
    feed(h, resolution.size());
    for (std::int64_t r : resolution) feed(h, r);
    feed(h, orientation);
    feed(h, head);
    feed(h, usePrinterSettings);
    feed(h, ribbon);
    feed(h, gap);
    feed(h, gapOffset);
    feed(h, density);
    feed(h, speed);
    feed(h, offsetX);
    feed(h, offsetY);
    feed(h, edgeSensing);
    feed(h, operationMode);
    feed(h, cutterMode);
    feed(h, cutterInterval);
    feed(h, feedDistance);
    feed(h, backfeedMode);
    feed(h, pauseBetweenLabels);
    feed(h, mirror);
    feed(h, invert);
    return h;
}

// Writes each key that fromJSON() requires; leaving one out would make the saved options fail to
// load again.
json::Json PrinterOptions::toJSON() const {
    json::Json j = json::Json::object();
    j["language"] = language;
    j["make"] = make;
    j["model"] = model;
    j["resolution"] = resolution;
    j["orientation"] = orientation;
    j["head"] = head;
    j["usePrinterSettings"] = usePrinterSettings;
    j["ribbon"] = ribbon;
    j["gap"] = gap;
    j["gapOffset"] = gapOffset;
    j["density"] = density;
    j["speed"] = speed;
    j["offsetX"] = offsetX;
    j["offsetY"] = offsetY;
    j["edgeSensing"] = edgeSensing;
    j["operationMode"] = operationMode;
    j["cutterMode"] = cutterMode;
    j["cutterInterval"] = cutterInterval;
    j["feedDistance"] = feedDistance;
    j["backfeedMode"] = backfeedMode;
    j["pauseBetweenLabels"] = pauseBetweenLabels;
    j["mirror"] = mirror;
    j["invert"] = invert;
    return j;
}

std::expected<PrinterOptions, std::string> PrinterOptions::fromJSON(const json::Json& value) {
    if (!value.is_object()) return std::unexpected(std::string("typeMismatch: PrinterOptions is not a JSON object"));
    PrinterOptions o;
    // The reader starts with an empty error, which is its sign that nothing has failed yet.
    Reader r{value, {}};
    r.text("language", o.language);
    r.text("make", o.make);
    r.text("model", o.model);
    r.integers("resolution", o.resolution);
    r.text("orientation", o.orientation);
    r.text("head", o.head);
    r.flag("usePrinterSettings", o.usePrinterSettings);
    r.flag("ribbon", o.ribbon);
    r.integer("gap", o.gap);
    r.integer("gapOffset", o.gapOffset);
    r.integer("density", o.density);
    r.integer("speed", o.speed);
    r.integer("offsetX", o.offsetX);
    r.integer("offsetY", o.offsetY);
    r.text("edgeSensing", o.edgeSensing);
    r.text("operationMode", o.operationMode);
    r.text("cutterMode", o.cutterMode);
    r.integer("cutterInterval", o.cutterInterval);
    r.integer("feedDistance", o.feedDistance);
    r.text("backfeedMode", o.backfeedMode);
    r.flag("pauseBetweenLabels", o.pauseBetweenLabels);
    r.flag("mirror", o.mirror);
    r.flag("invert", o.invert);
    // After a failure `o` is a mix of read values and defaults, so it is dropped and only the
    // message is returned.
    if (!r.error.empty()) return std::unexpected(std::move(r.error));
    return o;
}

} // namespace brevanto::printing
