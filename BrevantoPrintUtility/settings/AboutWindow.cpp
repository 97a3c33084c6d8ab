#include "BrevantoPrintUtility/settings/AboutWindow.h"

namespace brevanto::utility {

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("aboutWindow")); }

} // namespace brevanto::utility
