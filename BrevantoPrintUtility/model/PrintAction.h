#pragma once
// One before- or after-print action of a printer. A new action holds every
// default; its creator then sets what it has through the setters.
#include "BrevantoPrintUtility/model/ModelField.h"
#include "BrevantoPrintUtility/model/PersistentModel.h"

#define BREVANTO_PRINT_ACTION_FIELDS(PROPERTY, RELATION)                                                  \
    PROPERTY(name, setName, QString, QString(), ::brevanto::utility::noFieldFlags)                        \
    PROPERTY(type, setType, QString, QStringLiteral("saveToFolder"), ::brevanto::utility::noFieldFlags)   \
    PROPERTY(parameters, setParameters, ::brevanto::utility::ActionParameters,                            \
             ::brevanto::utility::ActionParameters(), ::brevanto::utility::noFieldFlags)                  \
    PROPERTY(timing, setTiming, QString, QStringLiteral("after"), ::brevanto::utility::noFieldFlags)      \
    PROPERTY(order, setOrder, qint64, qint64(0), ::brevanto::utility::noFieldFlags)

namespace brevanto::utility {

class PrintAction : public PersistentModel {
    Q_OBJECT
    BREVANTO_PRINT_ACTION_FIELDS(BREVANTO_MODEL_DECLARE_PROPERTY, BREVANTO_MODEL_SKIP_RELATION)

public:
    static constexpr std::string_view entityName = "PrintAction";

    explicit PrintAction(QObject* parent = nullptr);

    static std::span<const ModelField<PrintAction>> fields();
};

} // namespace brevanto::utility
