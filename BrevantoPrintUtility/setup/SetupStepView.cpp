/*
 * Gives the step views one set of signal connections and two page frames. A subclass constructor
 * builds its widgets in one of the two columns and ends with follow(), which connects the
 * controller's signals and draws the first state. Each column function installs the view's own
 * layout, and a widget holds one layout, so a view uses one of them.
 */
#include "BrevantoPrintUtility/setup/SetupStepView.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/setup/SetupAssistantController.h"

namespace brevanto::utility {

SetupStepView::SetupStepView(SetupAssistantController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {}

// refresh() is pure virtual here, so the base constructor can't make this first call.
void SetupStepView::follow() {
    connect(controller_, &SetupAssistantController::stateChanged, this, &SetupStepView::refresh);
    connect(controller_, &SetupAssistantController::devicesChanged, this, &SetupStepView::refresh);
    refresh();
}

QVBoxLayout* SetupStepView::scrollingColumn(int spacing) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("stepScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("stepContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 8, 28, 8);
    column->setSpacing(spacing);
    scroll_->setWidget(content);
    // The layout hands scroll_ to this view as its child, which then deletes it.
    outer->addWidget(scroll_);
    return column;
}

QVBoxLayout* SetupStepView::fixedColumn(int spacing) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 8, 28, 8);
    column->setSpacing(spacing);
    return column;
}

} // namespace brevanto::utility
