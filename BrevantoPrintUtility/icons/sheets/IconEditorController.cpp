/*
 * Carries edits of a printer's icon into its settings and works out from those settings what the
 * editor should show. A setter does not tell the view itself: the printer's change signals are
 * passed on as iconChanged, and the view then reads the getters again. The one piece of state kept
 * here is whether the symbol picker is open. Closing through finish writes the icon files first
 * and then announces the end.
 */
#include "BrevantoPrintUtility/icons/sheets/IconEditorController.h"

#include <cmath>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/icons/SymbolPickerCatalogue.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerController.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "platform/files/Files.h"

namespace brevanto::utility {

namespace {

constexpr double previewSize = 96;
constexpr double thumbnailSize = 18;

// The stored components have no alpha, so the colour is made fully opaque.
QColor colourOf(const ColorComponents& c) {
    return QColor::fromRgbF(c.red, c.green, c.blue, 1.f);
}

} // namespace

QStringList iconImageFileExtensions() {
    return {QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
            QStringLiteral("tiff"), QStringLiteral("gif"), QStringLiteral("bmp"),
            QStringLiteral("heic"), QStringLiteral("icns"), QStringLiteral("pdf")};
}

IconEditorController::IconEditorController(PrinterSettings& printer, PrinterIconWriter& writer, QObject* parent)
    : QObject(parent), printer_(printer), writer_(writer) {
    // These signals can share one loop because their member pointers have the same type. An icon
    // property left out of the list would change without the editor being redrawn.
    for (auto signal : {&PrinterSettings::iconSymbolChanged, &PrinterSettings::iconImageChanged,
                        &PrinterSettings::iconImageTemplateChanged, &PrinterSettings::iconStyleChanged,
                        &PrinterSettings::iconColorChanged, &PrinterSettings::iconBackgroundColorChanged,
                        &PrinterSettings::iconGradientChanged, &PrinterSettings::iconGradientColorChanged,
                        &PrinterSettings::iconScaleChanged, &PrinterSettings::iconShadowChanged}) {
        connect(&printer, signal, this, &IconEditorController::iconChanged);
    }
}

bool IconEditorController::hasImage() const {
    return printer_.iconImage().has_value();
}

// An image that is not a template keeps its own colours, so the style settings are shown for a
// symbol or a template image.
bool IconEditorController::showsStyleCard() const {
    return !hasImage() || printer_.iconImageTemplate();
}

QString IconEditorController::colourLabel() const {
    return hasImage() ? localised("Image Colour") : localised("Symbol Colour");
}

// "plain" must match the value stored by the Plain tile. Any other text, even an unknown style,
// shows the background rows.
bool IconEditorController::showsBackgroundRows() const {
    return printer_.iconStyle() != QLatin1String("plain");
}

// Going back to "plain" hides the row but leaves the gradient setting as it was, so it returns
// with the next style that has a background.
bool IconEditorController::showsGradientTo() const {
    return showsBackgroundRows() && printer_.iconGradient();
}

// The limit depends on the style, so it has to be read again after a style change.
int IconEditorController::sliderMaximum() const {
    return maxIconScale(printer_.iconStyle());
}

double IconEditorController::sliderValue() const {
    return double(printer_.iconScale());
}

void IconEditorController::setSliderValue(double value) {
    // Converting NaN or infinity to an integer is undefined in C++, so such values are dropped
    // before the cast.
    if (!std::isfinite(value)) return;
    printer_.setIconScale(qint64(std::trunc(value)));
}

QString IconEditorController::style() const {
    return printer_.iconStyle();
}

void IconEditorController::setStyle(const QString& style) {
    printer_.setIconStyle(style);
}

QColor IconEditorController::colour(Colour which) const {
    switch (which) {
    case Colour::symbol: return colourOf(printer_.iconColor());
    case Colour::background: return colourOf(printer_.iconBackgroundColor());
    case Colour::gradient: return colourOf(printer_.iconGradientColor());
    }
    return {};
}

void IconEditorController::setColour(Colour which, const QColor& colour) {
    // The colour may be held in another model such as HSV; converting once gives the three
    // components stored below. Alpha is left behind.
    const QColor rgb = colour.toRgb();
    const ColorComponents c{float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF())};
    switch (which) {
    case Colour::symbol: printer_.setIconColor(c); break;
    case Colour::background: printer_.setIconBackgroundColor(c); break;
    case Colour::gradient: printer_.setIconGradientColor(c); break;
    }
}

void IconEditorController::setGradient(bool on) {
    printer_.setIconGradient(on);
}

void IconEditorController::setShadow(bool on) {
    printer_.setIconShadow(on);
}

void IconEditorController::setImageTemplate(bool on) {
    printer_.setIconImageTemplate(on);
}

QString IconEditorController::symbol() const {
    return printer_.iconSymbol();
}

QString IconEditorController::symbolText() const {
    // The stored reference ("printer.fill", "tabler:printer") is the app's
    // own key, not a name for a person: the thumbnail beside shows the
    // symbol, and this says where it comes from, as the picker's sidebar
    // names it.
    if (symbolThumbnail().isNull()) return {};
    const QString library = symbolLibraryOf(printer_.iconSymbol());
    for (const SymbolPickerController::Library& l : SymbolPickerController::libraries())
        if (l.id == library) return l.title;
    // Reached when the symbol's library has no row in the sidebar.
    return {};
}

// Passing false makes an unknown system name give a null image rather than the fallback glyph,
// which would hide that the name is unknown.
QImage IconEditorController::symbolThumbnail() const {
    return storedSymbolImage(printer_.iconSymbol(), thumbnailSize, false).value_or(QImage());
}

QImage IconEditorController::preview() const {
    return renderPrinterIcon(printer_, previewSize);
}

bool IconEditorController::useImageFile(const QString& path) {
    // Only a regular file of a size a picture has: a FIFO would block the
    // app for good, and gigabytes would be read into memory and the store.
    auto bytes = files::readRegularFile(path.toStdString(), maxIconImageFileBytes);
    if (!bytes) return false;
    // This QByteArray constructor copies the data, so the buffer read above may go at the end of
    // the function.
    printer_.setIconImage(QByteArray(bytes->data(), qsizetype(bytes->size())));
    return true;
}

// The template setting is cleared too, so the next custom image starts in its own colours instead
// of inheriting the tint.
void IconEditorController::removeCustomImage() {
    printer_.setIconImage(std::nullopt);
    printer_.setIconImageTemplate(false);
}

void IconEditorController::chooseSymbol() {
    // A second request while the picker is open is ignored, so no second picker is put over the
    // first.
    if (showsSymbolPicker_) return;
    showsSymbolPicker_ = true;
    Q_EMIT showsSymbolPickerChanged();
}

void IconEditorController::symbolPickerClosed(const std::optional<QString>& chosen) {
    // An empty choice means the picker was left without choosing, and the symbol stays. The symbol
    // is stored before the closing is signalled, so listeners already see the new one.
    if (chosen) printer_.setIconSymbol(*chosen);
    if (!showsSymbolPicker_) return;
    showsSymbolPicker_ = false;
    Q_EMIT showsSymbolPickerChanged();
}

void IconEditorController::finish() {
    // The files are written before the signal because the sheet closes on it.
    writer_.writeIconFiles(printer_);
    Q_EMIT finished();
}

} // namespace brevanto::utility
