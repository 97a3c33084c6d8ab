#pragma once
// ICC colour profiles and colour transforms, on LittleCMS 2.
//
// A Profile is an opened ICC profile, shared and read-only: copies share it,
// and it may be used from any thread. A Transform turns rows of 8-bit pixels
// from one profile's colour space into another's with a rendering intent.
// sRGB stands for the device RGB that the rasteriser draws pages in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace brevanto::colour {

// The data colour space of a profile (its header's colour-space field).
enum class ColourSpace { rgb, cmyk, grey, lab, xyz, other };

// The profile's device class.
enum class DeviceClass { input, display, output, link, abstract, colourSpace, namedColour, other };

// The four ICC rendering intents, by name.
enum class RenderingIntent { perceptual, relativeColorimetric, saturation, absoluteColorimetric };

class Profile {
public:
    // Opens a profile from its ICC bytes (copied). Nothing when the data is
    // not a profile the engine can read.
    static std::optional<Profile> fromICC(std::span<const std::uint8_t> data);
    // The built-in sRGB profile (device RGB).
    static Profile sRGB();
    // A grey profile with the D50 white point and a pure power curve of this
    // gamma (the generic grey of scanned and raster documents is 2.2).
    // Nothing when the engine cannot build it.
    static std::optional<Profile> grey(double gamma);

    // The profile serialised as ICC bytes, as embedded in PDF and PNG
    // files; empty when the engine cannot write it.
    std::vector<std::uint8_t> iccData() const;

    ColourSpace colourSpace() const;
    DeviceClass deviceClass() const;
    // Whether the profile can be the destination of a transform with this
    // intent: it holds a device table for it (or the perceptual one the
    // engine falls back to) or is a matrix/shaper profile.
    bool supportsOutput(RenderingIntent intent) const;
    // Whether the profile can be the source of a transform with this intent.
    bool supportsInput(RenderingIntent intent) const;

    struct Handle;

private:
    explicit Profile(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<Handle> handle_;
    friend class Transform;
};

struct TransformHandle;

// Memory layouts of 8-bit pixels a transform reads or writes.
enum class PixelLayout {
    rgb8,  // R, G, B
    bgrx8, // B, G, R and one byte that is neither read nor written
    rgbx8, // R, G, B and one byte that is neither read nor written
    cmyk8, // C, M, Y, K; 0 = no ink
    grey8, // one byte, 0 = black
};

// Transforms are exact: every colour goes through the profiles' full tables
// in floating point, as the engine's reference tools compute it, rather than
// through a precalculated grid whose interpolation can miss saturated or
// dark colours by several levels. Each distinct colour of a run of pixels is
// computed once and remembered, so pages of flat colour, text and edges cost
// little more than a lookup per pixel.
class Transform {
public:
    // Nothing when the layouts do not fit the profiles' colour spaces or the
    // engine cannot link the two profiles with this intent.
    static std::optional<Transform> make(const Profile& from, PixelLayout fromLayout, const Profile& to,
                                         PixelLayout toLayout, RenderingIntent intent);

    // Converts `pixels` pixels from `in` to `out` (which must not overlap),
    // remembering the colours it has met for later calls on the same
    // Converter. One Converter belongs to one thread at a time; make one per
    // page or per worker.
    class Converter {
    public:
        void apply(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels);

    private:
        friend class Transform;
        explicit Converter(std::shared_ptr<const TransformHandle> handle);
        std::shared_ptr<const TransformHandle> handle_;
        std::vector<std::uint64_t> keys_;   // the input colour + 1 << 32; 0 = empty slot
        std::vector<std::uint32_t> values_; // the output channels, packed
        std::vector<std::uint8_t> missIn_, missOut_;
        std::vector<std::size_t> missAt_;
    };

    Converter converter() const;

    // One-off conversion with a converter of its own. Safe to call from
    // several threads at once.
    void apply(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) const;

private:
    explicit Transform(std::shared_ptr<const TransformHandle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<const TransformHandle> handle_;
};

} // namespace brevanto::colour
