/*
 * Builds an extraction and swaps its label size, both through replaceRelated, and describes its
 * fields in a table generated from the header's field list.
 */
#include "BrevantoPrintUtility/model/LabelExtraction.h"

namespace brevanto::utility {

LabelExtraction::LabelExtraction(const QString& name, qint64 paperWidth, qint64 paperHeight, LabelSize* labelSize,
                                 qint64 scale, qint64 xOffset, qint64 yOffset, QObject* parent)
    : PersistentModel(parent), name_(name), paperWidth_(paperWidth), paperHeight_(paperHeight), scale_(scale),
      xOffset_(xOffset), yOffset_(yOffset) {
    // A null argument becomes an unnamed 0 × 0 size, so the relationship is filled from the start.
    replaceRelated(labelSize_, labelSize ? labelSize : new LabelSize(QString(), 0, 0));
}

void LabelExtraction::setLabelSize(LabelSize* size) {
    if (!size) return;
    // When replaceRelated returns false, neither signal goes out.
    if (!replaceRelated(labelSize_, size)) return;
    Q_EMIT labelSizeChanged();
    Q_EMIT changed();
}

std::span<const ModelField<LabelExtraction>> LabelExtraction::fields() {
#define ENTRY(...) BREVANTO_MODEL_PROPERTY_ENTRY(LabelExtraction, __VA_ARGS__)
#define RELATION(...) BREVANTO_MODEL_RELATION_ENTRY(LabelExtraction, __VA_ARGS__)
    // Built on the first call and kept, so the returned span stays valid.
    static const ModelField<LabelExtraction> table[] = {BREVANTO_LABEL_EXTRACTION_FIELDS(ENTRY, RELATION)};
#undef ENTRY
#undef RELATION
    return table;
}

} // namespace brevanto::utility
