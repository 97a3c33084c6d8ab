/*
 * Stores a size's values as given, without a range check, and lists its fields in a static table,
 * so the span that fields() returns outlives the call.
 */
#include "BrevantoPrintUtility/model/LabelSize.h"

namespace brevanto::utility {

LabelSize::LabelSize(const QString& name, qint64 width, qint64 height, QObject* parent)
    : PersistentModel(parent), name_(name), width_(width), height_(height) {}

std::span<const ModelField<LabelSize>> LabelSize::fields() {
#define ENTRY(...) BREVANTO_MODEL_PROPERTY_ENTRY(LabelSize, __VA_ARGS__)
    static const ModelField<LabelSize> table[] = {BREVANTO_LABEL_SIZE_FIELDS(ENTRY, BREVANTO_MODEL_SKIP_RELATION)};
#undef ENTRY
    return table;
}

} // namespace brevanto::utility
