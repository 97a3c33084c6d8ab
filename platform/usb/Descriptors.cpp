/*
 * Converts between the raw bytes of a USB configuration descriptor and a list of interfaces with
 * their endpoints. Reading steps from one length-prefixed descriptor to the next and files
 * endpoints under the interface last seen; writing emits them in the same order and then fills in
 * the totals. Other descriptor types are skipped on reading, so they do not come back when
 * written.
 */
#include "platform/usb/Descriptors.h"

namespace brevanto::usb {

namespace {
constexpr std::uint8_t configurationType = 2, interfaceType = 4, endpointType = 5;
}

std::optional<ConfigurationDescriptor> ConfigurationDescriptor::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 9 || bytes[0] < 9 || bytes[1] != configurationType) return std::nullopt;
    ConfigurationDescriptor config;
    config.configurationValue = bytes[5];
    // The header's own length is used, so a header longer than 9 bytes is stepped over whole.
    std::size_t offset = bytes[0];
    InterfaceDescriptor* current = nullptr;
    while (offset + 2 <= bytes.size()) {
        const std::size_t length = bytes[offset];
        const std::uint8_t type = bytes[offset + 1];
        // A length of 0 would keep the walk on the same spot for ever.
        if (length < 2 || offset + length > bytes.size()) break;
        const auto d = bytes.subspan(offset, length);
        if (type == interfaceType && length >= 9) {
            config.interfaces.push_back({d[2], d[3], d[5], d[6], d[7], {}});
            // Taken anew after each push_back, which may move the elements and leave an older
            // pointer dangling.
            current = &config.interfaces.back();
        } else if (type == endpointType && length >= 7 && current) {
            // The packet size is stored low byte first: 0x00, 0x02 gives 512.
            current->endpoints.push_back(
                {d[2], d[3], static_cast<std::uint16_t>(d[4] | static_cast<unsigned>(d[5]) << 8)});
        }
        offset += length;
    }
    return config;
}

std::vector<std::uint8_t> ConfigurationDescriptor::bytes() const {
    std::vector<std::uint8_t> out = {9, configurationType, 0, 0, 0, configurationValue, 0, 0x80, 50};
    std::uint8_t interfaceCount = 0;
    for (const auto& i : interfaces) {
        // Alternate settings share one interface number, so an interface is counted once, by its
        // setting 0.
        if (i.alternateSetting == 0) ++interfaceCount;
        out.insert(out.end(), {9, interfaceType, i.number, i.alternateSetting,
                               static_cast<std::uint8_t>(i.endpoints.size()), i.interfaceClass,
                               i.interfaceSubClass, i.interfaceProtocol, 0});
        for (const auto& e : i.endpoints)
            out.insert(out.end(), {7, endpointType, e.address, e.attributes,
                                   static_cast<std::uint8_t>(e.maxPacketSize & 0xFF),
                                   static_cast<std::uint8_t>(e.maxPacketSize >> 8), 0});
    }
    // The total length is known only now: one interface with two endpoints takes 9 + 9 + 2 * 7 =
    // 32 bytes.
    out[2] = static_cast<std::uint8_t>(out.size() & 0xFF);
    out[3] = static_cast<std::uint8_t>(out.size() >> 8);
    out[4] = interfaceCount;
    return out;
}

} // namespace brevanto::usb
