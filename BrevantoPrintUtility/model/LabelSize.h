#pragma once
// One label size of a printer, in hundredths of a millimetre (4 × 6 inches
// is 10160 × 15240). Also the label of a LabelExtraction, which then owns a
// size of its own that is never one of the printer's sizes.
#include "BrevantoPrintUtility/model/ModelField.h"
#include "BrevantoPrintUtility/model/PersistentModel.h"
#include "shared-model/LabelSizeConfig.h"

// PROPERTY(name, setter, Type, initial value, flags), in schema order.
#define BREVANTO_LABEL_SIZE_FIELDS(PROPERTY, RELATION)                   \
    PROPERTY(name, setName, QString, QString(), ::brevanto::utility::noDefault) \
    PROPERTY(width, setWidth, qint64, qint64(0), ::brevanto::utility::noDefault) \
    PROPERTY(height, setHeight, qint64, qint64(0), ::brevanto::utility::noDefault)

namespace brevanto::utility {

class LabelSize : public PersistentModel {
    Q_OBJECT
    BREVANTO_LABEL_SIZE_FIELDS(BREVANTO_MODEL_DECLARE_PROPERTY, BREVANTO_MODEL_SKIP_RELATION)

public:
    static constexpr std::string_view entityName = "LabelSize";

    LabelSize(const QString& name, qint64 width, qint64 height, QObject* parent = nullptr);

    // name, width, height.
    static std::span<const ModelField<LabelSize>> fields();

    // The record of this size: its id is "<name>|<width>x<height>".
    model::LabelSizeConfig makeConfig() const;
};

} // namespace brevanto::utility
