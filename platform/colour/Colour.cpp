/*
 * Opens ICC profiles and converts 8-bit pixels between them through LittleCMS. Transform::make
 * checks that both layouts fit their profiles, links the two under their locks and records where
 * each channel sits in a pixel. The resulting handle is shared read-only by the Transform and its
 * Converters. A Converter gathers each pixel's channels into a packed key, answers known colours
 * from its own table and sends the rest to the engine in batches, then scatters the results into
 * the output layout.
 */
#include "platform/colour/Colour.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace brevanto::colour {

// Owns the engine's profile and closes it when the last Profile sharing it goes. The mutex lives
// here rather than in Profile, so that all copies lock the same one.
struct Profile::Handle {
    cmsHPROFILE profile = nullptr;
    // The engine reads tags lazily from the profile while linking; one link
    // at a time per profile keeps that safe when pages of several jobs are
    // converted at once.
    std::mutex linking;

    explicit Handle(cmsHPROFILE p) : profile(p) {}
    ~Handle() {
        if (profile) cmsCloseProfile(profile);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Owns the linked transform. Transform::make fills it in once; afterwards it is shared as const,
// so converters on several threads can read it without a lock.
struct TransformHandle {
    cmsHTRANSFORM transform = nullptr; // packed channels in, packed channels out
    int inChannels = 0, outChannels = 0;
    std::size_t inStride = 0, outStride = 0; // bytes per pixel of the layouts
    std::array<std::uint8_t, 4> inOffsets{}, outOffsets{}; // channel i sits at byte offsets[i] of a pixel

    TransformHandle() = default;
    ~TransformHandle() {
        if (transform) cmsDeleteTransform(transform);
    }
    TransformHandle(const TransformHandle&) = delete;
    TransformHandle& operator=(const TransformHandle&) = delete;
};

namespace {

cmsUInt32Number engineIntent(RenderingIntent intent) {
    // The engine numbers the intents 0 to 3 in its own order, which is not
    // the order of the names above.
    switch (intent) {
    case RenderingIntent::perceptual: return INTENT_PERCEPTUAL;
    case RenderingIntent::relativeColorimetric: return INTENT_RELATIVE_COLORIMETRIC;
    case RenderingIntent::saturation: return INTENT_SATURATION;
    case RenderingIntent::absoluteColorimetric: return INTENT_ABSOLUTE_COLORIMETRIC;
    }
    return INTENT_PERCEPTUAL;
}

struct Layout {
    int channels;
    std::size_t stride;
    std::array<std::uint8_t, 4> offsets;
};

// Offsets are listed in the engine's channel order. For bgrx8, {2, 1, 0} says red is at byte 2,
// green at 1 and blue at 0; the stride of 4 steps over the spare byte. Entries beyond the channel
// count are unused.
Layout layoutOf(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::rgb8: return {3, 3, {0, 1, 2, 0}};
    case PixelLayout::bgrx8: return {3, 4, {2, 1, 0, 0}};
    case PixelLayout::rgbx8: return {3, 4, {0, 1, 2, 0}};
    case PixelLayout::cmyk8: return {4, 4, {0, 1, 2, 3}};
    case PixelLayout::grey8: return {1, 1, {0, 0, 0, 0}};
    }
    return {3, 3, {0, 1, 2, 0}};
}

// The engine sees tightly packed channels whatever the caller's layout, since the Converter does
// the reordering and skips the padding.
cmsUInt32Number packedFormat(int channels) {
    switch (channels) {
    case 1: return TYPE_GRAY_8;
    case 4: return TYPE_CMYK_8;
    default: return TYPE_RGB_8;
    }
}

ColourSpace layoutSpace(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::rgb8:
    case PixelLayout::bgrx8:
    case PixelLayout::rgbx8: return ColourSpace::rgb;
    case PixelLayout::cmyk8: return ColourSpace::cmyk;
    case PixelLayout::grey8: return ColourSpace::grey;
    }
    return ColourSpace::other;
}

} // namespace

std::optional<Profile> Profile::fromICC(std::span<const std::uint8_t> data) {
    // The engine takes a 32-bit length, so larger data is refused before the cast could cut it
    // short.
    if (data.empty() || data.size() > 0xFFFFFFFFu) return std::nullopt;
    cmsHPROFILE p = cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()));
    if (!p) return std::nullopt;
    return Profile(std::make_shared<Handle>(p));
}

Profile Profile::sRGB() {
    // One shared copy: the built-in profile never changes.
    static const std::shared_ptr<Handle> shared = std::make_shared<Handle>(cmsCreate_sRGBProfile());
    return Profile(shared);
}

std::optional<Profile> Profile::grey(double gamma) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(gamma > 0)) return std::nullopt;
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve) return std::nullopt;
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile keeps its own copy of the curve, so this one is freed whether or not the profile
    // was made.
    cmsFreeToneCurve(curve);
    if (!p) return std::nullopt;
    return Profile(std::make_shared<Handle>(p));
}

std::vector<std::uint8_t> Profile::iccData() const {
    // Saving reads tags from the profile, so it takes the same lock as linking.
    std::lock_guard lock(handle_->linking);
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size needed; the second writes the bytes.
    if (!cmsSaveProfileToMem(handle_->profile, nullptr, &size) || size == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(handle_->profile, bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

ColourSpace Profile::colourSpace() const {
    switch (cmsGetColorSpace(handle_->profile)) {
    case cmsSigRgbData: return ColourSpace::rgb;
    case cmsSigCmykData: return ColourSpace::cmyk;
    case cmsSigGrayData: return ColourSpace::grey;
    case cmsSigLabData: return ColourSpace::lab;
    case cmsSigXYZData: return ColourSpace::xyz;
    default: return ColourSpace::other;
    }
}

DeviceClass Profile::deviceClass() const {
    switch (cmsGetDeviceClass(handle_->profile)) {
    case cmsSigInputClass: return DeviceClass::input;
    case cmsSigDisplayClass: return DeviceClass::display;
    case cmsSigOutputClass: return DeviceClass::output;
    case cmsSigLinkClass: return DeviceClass::link;
    case cmsSigAbstractClass: return DeviceClass::abstract;
    case cmsSigColorSpaceClass: return DeviceClass::colourSpace;
    case cmsSigNamedColorClass: return DeviceClass::namedColour;
    default: return DeviceClass::other;
    }
}

namespace {

// The engine links a missing table of an intent through the perceptual one,
// so a profile serves an intent when it holds either.
bool supports(Profile::Handle& h, RenderingIntent intent, cmsUInt32Number direction) {
    // Shares the linking lock, so a query cannot read tags while another thread is linking this
    // profile.
    std::lock_guard lock(h.linking);
    return cmsIsIntentSupported(h.profile, engineIntent(intent), direction) ||
           cmsIsIntentSupported(h.profile, INTENT_PERCEPTUAL, direction);
}

} // namespace

bool Profile::supportsOutput(RenderingIntent intent) const {
    return supports(*handle_, intent, LCMS_USED_AS_OUTPUT);
}

bool Profile::supportsInput(RenderingIntent intent) const {
    return supports(*handle_, intent, LCMS_USED_AS_INPUT);
}

std::optional<Transform> Transform::make(const Profile& from, PixelLayout fromLayout, const Profile& to,
                                         PixelLayout toLayout, RenderingIntent intent) {
    // The engine is told the packed format from the layout alone, so a mismatch has to be caught
    // here. Lab and XYZ profiles fit none of the layouts.
    if (from.colourSpace() != layoutSpace(fromLayout) || to.colourSpace() != layoutSpace(toLayout))
        return std::nullopt;
    const Layout in = layoutOf(fromLayout), out = layoutOf(toLayout);
    auto handle = std::make_shared<TransformHandle>();
    {
        // Both locks in address order, so two links in opposite directions
        // cannot wait for each other; one lock when both ends are the same.
        Profile::Handle* a = from.handle_.get();
        Profile::Handle* b = to.handle_.get();
        if (b < a) std::swap(a, b);
        std::unique_lock first(a->linking);
        std::unique_lock<std::mutex> second;
        if (b != a) second = std::unique_lock(b->linking);
        // NOOPTIMIZE keeps the full pipeline instead of a precalculated grid. NOCACHE turns off
        // the engine's own one-pixel cache, whose work the Converter's table does. The finished
        // transform no longer needs the profiles open, so the handle holds no reference to them.
        handle->transform = cmsCreateTransform(from.handle_->profile, packedFormat(in.channels), to.handle_->profile,
                                               packedFormat(out.channels), engineIntent(intent),
                                               cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    }
    if (!handle->transform) return std::nullopt;
    handle->inChannels = in.channels;
    handle->outChannels = out.channels;
    handle->inStride = in.stride;
    handle->outStride = out.stride;
    handle->inOffsets = in.offsets;
    handle->outOffsets = out.offsets;
    return Transform(std::move(handle));
}

Transform::Converter Transform::converter() const { return Converter(handle_); }

// The temporary Converter starts with an empty table of about 3 MiB (262144 slots of 8 + 4 bytes),
// so repeated calls on small runs do better with one kept Converter.
void Transform::apply(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) const {
    Converter c(handle_);
    c.apply(in, out, pixels);
}

namespace {

constexpr int cacheBits = 18;                // 256 Ki colours remembered
constexpr std::size_t missBatch = 4096;      // colours computed per engine call

// Multiplicative hash: the product wraps at 32 bits and its top 18 bits are the slot, so the
// result is always within the table. Key 1 gives 2654435761 >> 14 = 162013.
std::size_t slotOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - cacheBits); }

} // namespace

Transform::Converter::Converter(std::shared_ptr<const TransformHandle> handle) : handle_(std::move(handle)) {}

void Transform::Converter::apply(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
    const TransformHandle& h = *handle_;
    // The tables are allocated on the first call and kept for later ones, so a Converter that is
    // never used costs little.
    if (keys_.empty()) {
        keys_.assign(std::size_t(1) << cacheBits, 0);
        values_.assign(keys_.size(), 0);
    }
    const auto inC = static_cast<std::size_t>(h.inChannels), outC = static_cast<std::size_t>(h.outChannels);
    // Unpacks a value whose channel c is in bits 8c to 8c + 7. Only the channel bytes are written,
    // so a padding byte keeps what it held.
    auto store = [&](std::size_t pixel, std::uint32_t value) {
        std::uint8_t* o = out + pixel * h.outStride;
        for (std::size_t c = 0; c < outC; ++c) o[h.outOffsets[c]] = static_cast<std::uint8_t>(value >> (8 * c));
    };
    // Batches limit the scratch buffers: 10000 pixels are handled as 4096, 4096 and 1808.
    for (std::size_t start = 0; start < pixels; start += missBatch) {
        const std::size_t end = std::min(pixels, start + missBatch);
        missIn_.clear();
        missAt_.clear();
        for (std::size_t p = start; p < end; ++p) {
            const std::uint8_t* px = in + p * h.inStride;
            std::uint32_t key = 0;
            // Channel 0 goes in the lowest byte: R 255, G 128, B 0 gives 0x0080FF.
            for (std::size_t c = 0; c < inC; ++c) key |= std::uint32_t(px[h.inOffsets[c]]) << (8 * c);
            const std::size_t slot = slotOf(key);
            // Bit 32 marks a slot as filled, which tells the colour with key 0 from an empty slot.
            // The whole key is compared, so two colours that share a slot cause a miss, not a
            // wrong result.
            if (keys_[slot] == (std::uint64_t(key) | (std::uint64_t(1) << 32))) {
                store(p, values_[slot]);
                continue;
            }
            // The table is filled only after the engine call, so a new colour that repeats within
            // this batch is queued at each occurrence.
            for (std::size_t c = 0; c < inC; ++c) missIn_.push_back(static_cast<std::uint8_t>(key >> (8 * c)));
            missAt_.push_back(p);
        }
        if (missAt_.empty()) continue;
        missOut_.resize(missAt_.size() * outC);
        cmsDoTransform(h.transform, missIn_.data(), missOut_.data(), static_cast<cmsUInt32Number>(missAt_.size()));
        for (std::size_t m = 0; m < missAt_.size(); ++m) {
            // Rebuilds the key from the queued input bytes, in the same channel order as above, so
            // it finds the same slot.
            std::uint32_t key = 0, value = 0;
            for (std::size_t c = 0; c < inC; ++c) key |= std::uint32_t(missIn_[m * inC + c]) << (8 * c);
            for (std::size_t c = 0; c < outC; ++c) value |= std::uint32_t(missOut_[m * outC + c]) << (8 * c);
            const std::size_t slot = slotOf(key);
            // A newer colour replaces whatever the slot held; the older one is computed again if
            // it returns.
            keys_[slot] = std::uint64_t(key) | (std::uint64_t(1) << 32);
            values_[slot] = value;
            // Written straight from the result, since a later miss in this batch may take over the
            // slot.
            store(missAt_[m], value);
        }
    }
}

} // namespace brevanto::colour
