#pragma once
// The state of a printer's icon editor. Every change goes straight into the
// printer's icon properties (there is no cancel: discarding the printer's
// unapplied changes undoes it), and "Done" writes the printer's icon files.
// The controller keeps no copy of the icon: what the sheet shows is read
// from the printer each time, and iconChanged() says when to read again.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace brevanto::utility {

class PrinterIconWriter;
class PrinterSettings;

class IconEditorController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsSymbolPicker READ showsSymbolPicker NOTIFY showsSymbolPickerChanged)
public:
    // Which of the icon's colours a colour well edits.
    enum class Colour { symbol, background, gradient };

    // The printer outlives the editor: the sheet closes when it goes.
    IconEditorController(PrinterSettings& printer, PrinterIconWriter& writer, QObject* parent = nullptr);

    PrinterSettings& printer() const { return printer_; }

    // Which cards and rows show (read again on iconChanged()).
    bool hasImage() const;
    bool showsSymbolCard() const { return !hasImage(); }
    bool showsImageCard() const { return hasImage(); }
    bool showsCustomImageButton() const { return !hasImage(); }
    bool showsStyleCard() const;
    // "Symbol Colour", or "Image Colour" for a template image (translated).
    QString colourLabel() const;
    bool showsBackgroundRows() const;
    bool showsGradientTo() const;

    // The size slider: 10 to maxIconScale(style), at iconScale.
    int sliderMinimum() const { return 10; }
    int sliderMaximum() const;
    double sliderValue() const;
    // Stores the slider's value truncated toward zero (57.9 stores 57).
    void setSliderValue(double value);

    QString style() const;
    void setStyle(const QString& style);
    QColor colour(Colour which) const;
    // Stored opaque, as sRGB components.
    void setColour(Colour which, const QColor& colour);
    void setGradient(bool on);
    void setShadow(bool on);
    void setImageTemplate(bool on);

    // The stored symbol reference, as the picker and the glyph take it.
    QString symbol() const;
    // The library the symbol comes from, as the symbol picker titles it
    // (empty when nothing draws the symbol), and its 18 pt thumbnail (null
    // when nothing draws it).
    QString symbolText() const;
    QImage symbolThumbnail() const;
    // The icon as the preview shows it, at 96 points.
    QImage preview() const;

    // Reads the file into the icon's image unchanged; a file that cannot be
    // read, is no regular file or holds more than maxIconImageFileBytes
    // changes nothing. False then.
    bool useImageFile(const QString& path);
    void removeCustomImage();

    // The symbol picker over the editor.
    bool showsSymbolPicker() const { return showsSymbolPicker_; }
    void chooseSymbol();
    // The picker closed; a chosen reference becomes the icon's symbol.
    void symbolPickerClosed(const std::optional<QString>& chosen);

    // "Done": writes the icon files, then closes.
    void finish();

Q_SIGNALS:
    // Any icon property of the printer changed.
    void iconChanged();
    void showsSymbolPickerChanged();
    void finished();

private:
    PrinterSettings& printer_;
    PrinterIconWriter& writer_;
    bool showsSymbolPicker_ = false;
};

// The largest custom image file taken: 64 MiB.
inline constexpr std::uintmax_t maxIconImageFileBytes = 64ull * 1024 * 1024;

// The file types a custom image may be chosen from.
QStringList iconImageFileExtensions();

} // namespace brevanto::utility
