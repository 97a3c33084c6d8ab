#pragma once
// One label cut out of a larger page. The numbers mean what the fields of
// the same names in LabelExtractionConfig mean; the model only keeps them.
// Its label size is its own: deleting the extraction deletes that size.
#include "BrevantoPrintUtility/model/LabelSize.h"

#define BREVANTO_LABEL_EXTRACTION_FIELDS(PROPERTY, RELATION)                                     \
    PROPERTY(name, setName, QString, QString(), ::brevanto::utility::noDefault)                  \
    PROPERTY(paperWidth, setPaperWidth, qint64, qint64(0), ::brevanto::utility::noDefault)       \
    PROPERTY(paperHeight, setPaperHeight, qint64, qint64(0), ::brevanto::utility::noDefault)     \
    RELATION(labelSize, setLabelSize, toOne, LabelSize)                                          \
    PROPERTY(scale, setScale, qint64, qint64(100), ::brevanto::utility::noFieldFlags)            \
    PROPERTY(xOffset, setXOffset, qint64, qint64(0), ::brevanto::utility::noDefault)             \
    PROPERTY(yOffset, setYOffset, qint64, qint64(0), ::brevanto::utility::noDefault)             \
    PROPERTY(rotation, setRotation, qint64, qint64(0), ::brevanto::utility::noFieldFlags)        \
    PROPERTY(multiLabelHGap, setMultiLabelHGap, qint64, qint64(0), ::brevanto::utility::noFieldFlags) \
    PROPERTY(multiLabelVGap, setMultiLabelVGap, qint64, qint64(0), ::brevanto::utility::noFieldFlags)

namespace brevanto::utility {

class LabelExtraction : public PersistentModel {
    Q_OBJECT
    BREVANTO_LABEL_EXTRACTION_FIELDS(BREVANTO_MODEL_DECLARE_PROPERTY, BREVANTO_MODEL_SKIP_RELATION)
    Q_PROPERTY(brevanto::utility::LabelSize* labelSize READ labelSize WRITE setLabelSize NOTIFY labelSizeChanged)

public:
    static constexpr std::string_view entityName = "LabelExtraction";

    // Takes `labelSize` as its own (it must not be one of a printer's sizes);
    // rotation and both gaps start at 0.
    LabelExtraction(const QString& name, qint64 paperWidth, qint64 paperHeight, LabelSize* labelSize, qint64 scale,
                    qint64 xOffset, qint64 yOffset, QObject* parent = nullptr);

    // Never null.
    LabelSize* labelSize() const { return labelSize_; }
    // A null size is refused (the relationship is required). The size left
    // behind goes with the next save.
    void setLabelSize(LabelSize* size);

    // All ten, labelSize at position 4.
    static std::span<const ModelField<LabelExtraction>> fields();

Q_SIGNALS:
    void labelSizeChanged();

private:
    LabelSize* labelSize_ = nullptr;
};

} // namespace brevanto::utility
