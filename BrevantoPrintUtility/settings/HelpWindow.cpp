#include "BrevantoPrintUtility/settings/HelpWindow.h"

#include "BrevantoPrintUtility/app/HelpRouter.h"

namespace brevanto::utility {

HelpWindow::HelpWindow(HelpRouter& router, QString searchText, QWidget* parent)
    : QWidget(parent), topic_(router.topic()), searchText_(std::move(searchText)) {
    setObjectName(QStringLiteral("helpWindow"));
    connect(&router, &HelpRouter::topicChanged, this, [this](const QString& topic) { topic_ = topic; });
}

} // namespace brevanto::utility
