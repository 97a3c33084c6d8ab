#pragma once
// A configuration descriptor read from its raw bytes (bounds-checked: a
// device's descriptor is outside input) and written back from the same form.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brevanto::usb {

struct EndpointDescriptor {
    std::uint8_t address = 0;        // bit 7 set: IN
    std::uint8_t attributes = 0;     // low two bits 2: bulk
    std::uint16_t maxPacketSize = 0; // wMaxPacketSize as stored
    bool isBulk() const { return (attributes & 0x03) == 2; }
    bool isIn() const { return (address & 0x80) != 0; }
};

// One interface descriptor; alternate settings are interfaces of their own.
struct InterfaceDescriptor {
    std::uint8_t number = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::vector<EndpointDescriptor> endpoints;
};

struct ConfigurationDescriptor {
    std::uint8_t configurationValue = 0;
    std::vector<InterfaceDescriptor> interfaces; // descriptor order

    // None when the bytes hold no configuration header. Descriptors cut short
    // or of a length that leaves the buffer end the walk there.
    static std::optional<ConfigurationDescriptor> parse(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> bytes() const;
};

} // namespace brevanto::usb
