#pragma once
// ESC/Label for Epson colour label printers. ESC/Label is ZPL-like: each
// distinct page is uploaded as a PNG file into the printer's RAM drive R:,
// printed by label formats that recall it, and deleted again. The printer's
// settings (resolution, media sensing, label size, operation mode, colour
// correction and quality) travel inside every label format as "^S(" commands.
//
// Identical neighbouring pages are uploaded once and printed with a quantity;
// with a cutter the quantity is split so that every cut falls where it
// belongs. An immutable value: calls share nothing and may run on any thread.
#include <optional>
#include <string>
#include <string_view>

#include "BrevantoPrinting/colour/ColourQuality.h"
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class ESCLabelGenerator : public ColourPrinterGenerator {
public:
    // The printer's own correction, default quality, no spot colours: what
    // the factory gives for "ESC/Label".
    ESCLabelGenerator() = default;
    // `printerCorrection` is false when the pages were already matched to an
    // ICC profile on the host (the printer's correction is then switched
    // off); `spotColours` are the bytes of the quality's spot-colour list,
    // read by the caller (absent or empty: none).
    ESCLabelGenerator(bool printerCorrection, ColourQuality quality, std::optional<Bytes> spotColours);

    bool printerCorrection() const { return printerCorrection_; }
    const ColourQuality& quality() const { return quality_; }
    const std::optional<Bytes>& spotColours() const { return spotColours_; }

    // Never fails; the pages' PNG bytes are sent as they are.
    GeneratorResult generateColour(const std::vector<ColourImage>& pages, const PrinterOptions& options) const override;

    // One-bit pages become grey PNG pages (monoPage), then the same job.
    // Fails with imageEncodingFailed, naming the first page that cannot be
    // turned into a PNG; no partial job is returned.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // The same job as generate() of the runs' pages; each run's page is
    // encoded once, however many copies it has.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }

    // A one-bit page as an 8-bit grey PNG page of the same size: white
    // (255) background, black (0) dots, or the other way round when the
    // options ask for `invert`. Nothing when the bitmap is shorter than
    // height × (width + 7) / 8 bytes, the page has no dots, or it is too
    // large to encode.
    static std::optional<ColourImage> monoPage(const PrintImage& page, const PrinterOptions& options);

    // The label format that prints `copies` copies of the uploaded page of
    // width × height dots, ending with a cut when `cut` is set.
    std::string labelFormat(std::int64_t width, std::int64_t height, std::int64_t copies, bool cut,
                            const PrinterOptions& options) const;

    // The files on the printer's RAM drive R:.
    static constexpr std::string_view pageFile = "BPLABEL.PNG";
    static constexpr std::string_view spotColourFile = "BPSPOT.UCL";

private:
    struct Run {
        const ColourImage* page;
        std::int64_t count;
    };
    // Equal neighbouring runs have already been merged.
    Bytes job(const std::vector<Run>& runs, const PrinterOptions& options) const;
    bool hasSpotColours() const { return spotColours_ && !spotColours_->empty(); }

    bool printerCorrection_ = true;
    ColourQuality quality_;
    std::optional<Bytes> spotColours_;
};

} // namespace brevanto::printing
