#pragma once
// The app's stored, editable form of one printer. Each printer of
// printers.json has one PrinterSettings with the same `id`; the app creates
// these from the document and writes them back to it. Its 60 persisted
// properties are listed once, below, in schema order; the list declares the
// properties and builds the field table (`fields()`) that the store and the
// conversion to the configuration record iterate.
#include "BrevantoPrintUtility/model/LabelExtraction.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/PrintAction.h"
#include "shared-model/PrinterConfig.h"

// PROPERTY(name, setter, Type, initial value, flags) and
// RELATION(name, setter, toMany, Related), in schema order (1 … 60).
#define BREVANTO_PRINTER_SETTINGS_FIELDS(PROPERTY, RELATION)                                                          \
    PROPERTY(id, setId, QString, QString(), ::brevanto::utility::uniqueField | ::brevanto::utility::noDefault)        \
    PROPERTY(name, setName, QString, QStringLiteral("Untitled Printer"), ::brevanto::utility::noFieldFlags)           \
    PROPERTY(location, setLocation, QString, ::brevanto::utility::PrinterSettings::defaultLocation(),                 \
             ::brevanto::utility::noFieldFlags)                                                                       \
    PROPERTY(resolution, setResolution, ::brevanto::utility::IntegerList,                                             \
             (::brevanto::utility::IntegerList{203, 203}), ::brevanto::utility::noFieldFlags)                         \
    PROPERTY(orientation, setOrientation, ::brevanto::utility::PrinterSettings::PrintOrientation,                     \
             ::brevanto::utility::PrinterSettings::PrintOrientation::Normal, ::brevanto::utility::noFieldFlags)       \
    PROPERTY(head, setHead, std::optional<::brevanto::utility::PrinterSettings::PrintHead>,                           \
             ::brevanto::utility::PrinterSettings::PrintHead::None, ::brevanto::utility::noFieldFlags)                \
    PROPERTY(shared, setShared, bool, true, ::brevanto::utility::noFieldFlags)                                        \
    PROPERTY(airPrint, setAirPrint, bool, true, ::brevanto::utility::noFieldFlags)                                    \
    PROPERTY(installed, setInstalled, bool, false, ::brevanto::utility::noFieldFlags)                                 \
    PROPERTY(saved, setSaved, bool, false, ::brevanto::utility::noFieldFlags)                                         \
    PROPERTY(installedQueueName, setInstalledQueueName, QString, QString(), ::brevanto::utility::noFieldFlags)        \
    PROPERTY(usbMatchByLocation, setUsbMatchByLocation, bool, false, ::brevanto::utility::noFieldFlags)               \
    PROPERTY(serialBaud, setSerialBaud, qint64, qint64(9600), ::brevanto::utility::noFieldFlags)                      \
    PROPERTY(iconImage, setIconImage, std::optional<QByteArray>, std::nullopt, ::brevanto::utility::noDefault)        \
    PROPERTY(iconSymbol, setIconSymbol, QString, QStringLiteral("printer.fill"), ::brevanto::utility::noFieldFlags)   \
    PROPERTY(iconStyle, setIconStyle, QString, QStringLiteral("plain"), ::brevanto::utility::noFieldFlags)            \
    PROPERTY(iconBackgroundColor, setIconBackgroundColor, ::brevanto::utility::ColorComponents,                       \
             ::brevanto::utility::PrinterSettings::standardGray(), ::brevanto::utility::noFieldFlags)                 \
    PROPERTY(iconGradient, setIconGradient, bool, false, ::brevanto::utility::noFieldFlags)                           \
    PROPERTY(iconGradientColor, setIconGradientColor, ::brevanto::utility::ColorComponents,                           \
             ::brevanto::utility::PrinterSettings::standardBlue(), ::brevanto::utility::noFieldFlags)                 \
    PROPERTY(iconScale, setIconScale, qint64, qint64(60), ::brevanto::utility::noFieldFlags)                          \
    PROPERTY(iconShadow, setIconShadow, bool, false, ::brevanto::utility::noFieldFlags)                               \
    PROPERTY(iconImageTemplate, setIconImageTemplate, bool, false, ::brevanto::utility::noFieldFlags)                 \
    PROPERTY(iconColor, setIconColor, ::brevanto::utility::ColorComponents, (::brevanto::utility::ColorComponents{}), \
             ::brevanto::utility::noFieldFlags)                                                                       \
    PROPERTY(connectionType, setConnectionType, ::brevanto::utility::PrinterSettings::ConnectionType,                 \
             ::brevanto::utility::PrinterSettings::ConnectionType::USB, ::brevanto::utility::noFieldFlags)            \
    PROPERTY(deviceURI, setDeviceURI, QString, QString(), ::brevanto::utility::noFieldFlags)                          \
    PROPERTY(networkType, setNetworkType, ::brevanto::utility::PrinterSettings::NetworkType,                          \
             ::brevanto::utility::PrinterSettings::NetworkType::ZebraPrintServer, ::brevanto::utility::noFieldFlags)  \
    PROPERTY(networkQueue, setNetworkQueue, QString, QString(), ::brevanto::utility::noFieldFlags)                    \
    PROPERTY(colourProfile, setColourProfile, QString, QString(), ::brevanto::utility::noFieldFlags)                  \
    PROPERTY(colourIntent, setColourIntent, QString, QStringLiteral("Perceptual"), ::brevanto::utility::noFieldFlags) \
    PROPERTY(colourQuality, setColourQuality, QString, QString(), ::brevanto::utility::noFieldFlags)                  \
    PROPERTY(make, setMake, QString, QStringLiteral("Zebra"), ::brevanto::utility::noFieldFlags)                      \
    PROPERTY(model, setModel, QString, QStringLiteral("GK420d"), ::brevanto::utility::noFieldFlags)                   \
    PROPERTY(language, setLanguage, QString, QStringLiteral("ZPL"), ::brevanto::utility::noFieldFlags)                \
    PROPERTY(usePrinterSettings, setUsePrinterSettings, bool, false, ::brevanto::utility::noFieldFlags)               \
    PROPERTY(ribbon, setRibbon, bool, false, ::brevanto::utility::noFieldFlags)                                       \
    PROPERTY(gap, setGap, qint64, qint64(300), ::brevanto::utility::noFieldFlags)                                     \
    PROPERTY(gapOffset, setGapOffset, qint64, qint64(0), ::brevanto::utility::noFieldFlags)                           \
    RELATION(sizes, setSizes, toMany, LabelSize)                                                                      \
    RELATION(extractions, setExtractions, toMany, LabelExtraction)                                                    \
    RELATION(actions, setActions, toMany, PrintAction)                                                                \
    PROPERTY(density, setDensity, qint64, qint64(0), ::brevanto::utility::noFieldFlags)                               \
    PROPERTY(speed, setSpeed, qint64, qint64(0), ::brevanto::utility::noFieldFlags)                                   \
    PROPERTY(ditherType, setDitherType, ::brevanto::utility::PrinterSettings::Dithering,                              \
             ::brevanto::utility::PrinterSettings::Dithering::FloydSteinberg, ::brevanto::utility::noFieldFlags)      \
    PROPERTY(ditherParam, setDitherParam, quint8, quint8(128), ::brevanto::utility::noFieldFlags)                     \
    PROPERTY(barcodeAutoThreshold, setBarcodeAutoThreshold, bool, true, ::brevanto::utility::noFieldFlags)            \
    PROPERTY(barcodeThreshold, setBarcodeThreshold, qint64, qint64(128), ::brevanto::utility::noFieldFlags)           \
    PROPERTY(offsetX, setOffsetX, qint64, qint64(0), ::brevanto::utility::noFieldFlags)                               \
    PROPERTY(offsetY, setOffsetY, qint64, qint64(0), ::brevanto::utility::noFieldFlags)                               \
    PROPERTY(edgeSensing, setEdgeSensing, QString, QStringLiteral("Gap"), ::brevanto::utility::noFieldFlags)          \
    PROPERTY(operationMode, setOperationMode, QString, QStringLiteral("Tear"), ::brevanto::utility::noFieldFlags)     \
    PROPERTY(cutterMode, setCutterMode, QString, QStringLiteral("AfterJob"), ::brevanto::utility::noFieldFlags)       \
    PROPERTY(cutterInterval, setCutterInterval, qint64, qint64(1), ::brevanto::utility::noFieldFlags)                 \
    PROPERTY(feedDistance, setFeedDistance, qint64, qint64(0), ::brevanto::utility::noFieldFlags)                     \
    PROPERTY(backfeedMode, setBackfeedMode, QString, QStringLiteral("Default"), ::brevanto::utility::noFieldFlags)    \
    PROPERTY(pauseBetweenLabels, setPauseBetweenLabels, bool, false, ::brevanto::utility::noFieldFlags)               \
    PROPERTY(mirror, setMirror, bool, false, ::brevanto::utility::noFieldFlags)                                       \
    PROPERTY(invert, setInvert, bool, false, ::brevanto::utility::noFieldFlags)                                       \
    PROPERTY(pdfSavePath, setPdfSavePath, QString, QString(), ::brevanto::utility::noFieldFlags)                      \
    PROPERTY(pdfSaveMode, setPdfSaveMode, QString, QStringLiteral("single"), ::brevanto::utility::noFieldFlags)       \
    PROPERTY(extractionGroupsJSON, setExtractionGroupsJSON, QString, QStringLiteral("[]"),                            \
             ::brevanto::utility::noFieldFlags)

namespace brevanto::model {
class ConfigStore;
struct PrinterConfigDocument;
}

namespace brevanto::utility {

class ModelContext;
struct ChangeServices;

class PrinterSettings : public PersistentModel {
    Q_OBJECT

public:
    // Stored by their raw text (see EnumCases below), which is also the text
    // printers.json carries.
    enum class ConnectionType { USB, Bonjour, Network, Bluetooth, PDF, RawToFile };
    Q_ENUM(ConnectionType)
    enum class NetworkType { ZebraPrintServer, LPD, IPP, SMB, Socket };
    Q_ENUM(NetworkType)
    enum class PrintOrientation { Normal, Flipped };
    Q_ENUM(PrintOrientation)
    enum class PrintHead { None, Left, Right };
    Q_ENUM(PrintHead)
    enum class Dithering { Threshold, FloydSteinberg, Atkinson, JarvisJudiceNinke, Bayer };
    Q_ENUM(Dithering)

    static constexpr std::string_view entityName = "PrinterSettings";

    // Every property holds its initial value; `id` is empty until the
    // creator sets it.
    explicit PrinterSettings(QObject* parent = nullptr);

    // The host's name as people know it; "localhost" when it has none.
    static QString defaultLocation();
    // The icon's standard gray and blue (light appearance, sRGB).
    static ColorComponents standardGray();
    static ColorComponents standardBlue();

    // The 60 properties in schema order: `id` first, `sizes`, `extractions`
    // and `actions` at positions 38 to 40, `extractionGroupsJSON` last.
    static std::span<const ModelField<PrinterSettings>> fields();
    static const ModelField<PrinterSettings>* field(std::string_view name);

    // The relationships: the lists are the printer's own, in order. Setting a
    // list adopts its members; members that leave go with the next save.
    const QList<LabelSize*>& sizes() const { return sizes_; }
    void setSizes(const QList<LabelSize*>& sizes);
    const QList<LabelExtraction*>& extractions() const { return extractions_; }
    void setExtractions(const QList<LabelExtraction*>& extractions);
    const QList<PrintAction*>& actions() const { return actions_; }
    void setActions(const QList<PrintAction*>& actions);

    // ---- to and from printers.json (PrinterConversion.cpp, ConfigSync.cpp) ----

    // A new printer of this edition, named `name`, with a fresh id and one
    // 4 × 6 in label size; not yet in any context.
    static PrinterSettings* initNewPrinter(const QString& name, QObject* parent = nullptr);
    // The record the server reads for this printer. Only reads the model.
    model::PrinterConfig makeConfig() const;
    // Gives the printer the record's values (not its id) and new children
    // built from it; the printer must be in `context`, which is not saved.
    void apply(const model::PrinterConfig& record, ModelContext& context);
    // The same for a printer of no context yet (the restore's worker makes
    // its printers before the main thread takes them in).
    void apply(const model::PrinterConfig& record);
    // extractionGroupsJSON decoded; empty when it does not decode.
    std::vector<model::ExtractionGroupConfig> extractionGroups() const;
    void setExtractionGroups(const std::vector<model::ExtractionGroupConfig>& groups);

    // Whether the printer differs from its record in printers.json (a null
    // store is ConfigStore::shared()), or in a document already read from
    // it, which a check of many printers reads once.
    bool hasUnappliedChanges(model::ConfigStore* store = nullptr) const;
    bool hasUnappliedChanges(const model::PrinterConfigDocument& document) const;
    // Applies its record again, or deletes the printer when the file has
    // none; then saves.
    void revertChanges(ModelContext& context, model::ConfigStore* store = nullptr);
    // Marks it saved, saves, exports, writes its icon files and starts the
    // installation of its queue.
    void applyChanges(ModelContext& context);
    void applyChanges(ModelContext& context, const ChangeServices& services);

Q_SIGNALS:
    void sizesChanged();
    void extractionsChanged();
    void actionsChanged();

private:
    Q_PROPERTY(QList<brevanto::utility::LabelSize*> sizes READ sizes WRITE setSizes NOTIFY sizesChanged)
    Q_PROPERTY(QList<brevanto::utility::LabelExtraction*> extractions READ extractions WRITE setExtractions NOTIFY
                   extractionsChanged)
    Q_PROPERTY(QList<brevanto::utility::PrintAction*> actions READ actions WRITE setActions NOTIFY actionsChanged)

    QList<LabelSize*> sizes_;
    QList<LabelExtraction*> extractions_;
    QList<PrintAction*> actions_;

    BREVANTO_PRINTER_SETTINGS_FIELDS(BREVANTO_MODEL_DECLARE_PROPERTY, BREVANTO_MODEL_SKIP_RELATION)
};

template <>
struct EnumCases<PrinterSettings::ConnectionType> {
    using E = PrinterSettings::ConnectionType;
    static constexpr std::array<std::pair<E, std::string_view>, 6> cases{{
        {E::USB, "USB"},
        {E::Bonjour, "Bonjour"},
        {E::Network, "Network"},
        {E::Bluetooth, "Bluetooth"},
        {E::PDF, "PDF"},
        {E::RawToFile, "RawToFile"},
    }};
};

template <>
struct EnumCases<PrinterSettings::NetworkType> {
    using E = PrinterSettings::NetworkType;
    static constexpr std::array<std::pair<E, std::string_view>, 5> cases{{
        {E::ZebraPrintServer, "Zebra Print Server"},
        {E::LPD, "Line Printer Daemon - LPR/LPD"},
        {E::IPP, "Internet Printing Protocol - IPP"},
        {E::SMB, "SMB"},
        {E::Socket, "HP JetDirect - Socket"},
    }};
};

template <>
struct EnumCases<PrinterSettings::PrintOrientation> {
    using E = PrinterSettings::PrintOrientation;
    static constexpr std::array<std::pair<E, std::string_view>, 2> cases{{
        {E::Normal, "Normal"},
        {E::Flipped, "Flipped"},
    }};
};

template <>
struct EnumCases<PrinterSettings::PrintHead> {
    using E = PrinterSettings::PrintHead;
    static constexpr std::array<std::pair<E, std::string_view>, 3> cases{{
        {E::None, "None"},
        {E::Left, "Left"},
        {E::Right, "Right"},
    }};
};

template <>
struct EnumCases<PrinterSettings::Dithering> {
    using E = PrinterSettings::Dithering;
    static constexpr std::array<std::pair<E, std::string_view>, 5> cases{{
        {E::Threshold, "Threshold"},
        {E::FloydSteinberg, "FloydSteinberg"},
        {E::Atkinson, "Atkinson"},
        {E::JarvisJudiceNinke, "JarvisJudiceNinke"},
        {E::Bayer, "Bayer"},
    }};
};

} // namespace brevanto::utility
