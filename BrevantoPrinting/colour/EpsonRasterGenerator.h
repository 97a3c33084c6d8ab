#pragma once
// ESC/P2 raster jobs ("ESC/P Colour") for Epson colour label printers that
// take raster data. Every page becomes four bytes a pixel — light values
// (blue, green, red, alpha) or, when a CMYK ICC profile separates it, ink
// amounts (yellow, magenta, cyan, black) —, is widened for borderless
// printing, fitted to the print head, turned and mirrored as the options ask,
// and grouped for the cutter; each group becomes one complete printer job of
// the ESC/P2 raster encoder, and the job is their concatenation.
//
// An immutable value that may run on any thread. Pages are prepared outside
// any lock; the encoder, which keeps a whole converted page in memory, runs one
// call at a time in the process (encoderLock()).
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <vector>

#include "BrevantoPrinting/colour/ColourProfile.h"
#include "BrevantoPrinting/colour/ColourQuality.h"
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class EpsonRasterGenerator : public ColourPrinterGenerator {
public:
    // A CMYK profile and the intent it separates the pages with.
    struct Separation {
        ColourProfile profile;
        ColourProfile::Intent intent = ColourProfile::Intent::perceptual;
    };

    // One prepared page: `height` rows of 4 × `width` bytes, top row first.
    // Without separation B, G, R, A (255, 255, 255 is white); with it Y, M,
    // C, K ink amounts (0 is no ink).
    struct Page {
        std::int64_t width = 0;
        std::int64_t height = 0;
        Bytes bgra;
        bool operator==(const Page&) const = default;
    };

    // `count` consecutive copies of one page.
    struct PageRun {
        Page page;
        std::int64_t count = 1;
    };

    // The factory's generator for "ESC/P Colour": no separation, the
    // all-default quality.
    EpsonRasterGenerator() = default;
    explicit EpsonRasterGenerator(ColourQuality quality) : quality_(std::move(quality)) {}
    // Keeps the profile as the separation only when it is a CMYK profile;
    // with an RGB profile (which the server applies to the pages itself) or
    // none, the pages are not separated.
    EpsonRasterGenerator(const std::optional<ColourProfile>& profile, ColourProfile::Intent intent,
                         ColourQuality quality);

    const std::optional<Separation>& separation() const { return separation_; }
    const ColourQuality& quality() const { return quality_; }

    // Fails with unreadableImage for a page whose PNG cannot be decoded or
    // separated, and with renderFailed (the encoder's status) for pages or
    // settings the encoder refuses; no partial job is returned.
    GeneratorResult generateColour(const std::vector<ColourImage>& pages, const PrinterOptions& options) const override;

    // One-bit pages, never separated; fails only with renderFailed (or
    // invalidOptions for an offset beyond the encoder's numbers).
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // The same job as generate() of the runs' pages; each run's page is
    // prepared once, however many copies it has.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }

    // The steps, for callers and tests.
    // A decoded colour page as a page of this generator: separated by the
    // profile, or drawn over opaque white. Nothing when the separation fails.
    std::optional<Page> preparePage(const graphics::Image& image) const;
    // The same, drawing over white in the image's own pixels where it can,
    // so that a long page is not held twice.
    std::optional<Page> preparePage(graphics::Image&& image) const;
    // A one-bit page as light values: black dots, white elsewhere; a bitmap
    // shorter than the page leaves it white. `invert` is not applied. Only
    // the leftmost `maxColumns` columns are built: the print head never
    // takes more, and a page that wide gets no side bleed.
    static Page monoPage(const PrintImage& page, std::int64_t maxColumns = INT64_MAX);
    // The page widened by 1.5 mm on each side (by less, or not at all, where
    // that would make it wider than 104 mm) and lengthened by 1.5 mm at top
    // and bottom, edge pixels repeated outwards; unchanged unless borderless.
    Page addBleed(Page page, const PrinterOptions& options) const;
    // The page cut to the print head's width (its leftmost columns), turned
    // half a turn for "Flipped" and mirrored left to right for `mirror`.
    static Page fitToHead(Page page, const PrinterOptions& options);
    // Groups the pages for the cutter and encodes each group.
    GeneratorResult encodePages(const std::vector<PageRun>& runs, const PrinterOptions& options,
                                bool separated) const;

    // Held around every call of the encoder in the process.
    static std::mutex& encoderLock();

    // Horizontal and vertical resolution as this language reads the
    // options: the first value (360 when none), the second (360 when fewer
    // than two).
    static std::int64_t horizontalResolution(const PrinterOptions& options);
    static std::int64_t verticalResolution(const PrinterOptions& options);

private:
    // The encoder's status for a page of this size once bled and fitted, so
    // that a page it would refuse is never built.
    std::int32_t statusFor(std::int64_t width, std::int64_t height, const PrinterOptions& options) const;

    std::optional<Separation> separation_;
    ColourQuality quality_;
};

} // namespace brevanto::printing
