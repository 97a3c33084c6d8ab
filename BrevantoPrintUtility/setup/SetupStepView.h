#pragma once
// The common ground of the assistant's five step views: each shows the
// controller's state, redraws whenever the state or a discovery list
// changes, and writes every edit through the controller. Step views are
// made afresh each time their step comes up and destroyed when it leaves.
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace brevanto::utility {

class SetupAssistantController;

class SetupStepView : public QWidget {
    Q_OBJECT
public:
    explicit SetupStepView(SetupAssistantController* controller, QWidget* parent = nullptr);
    SetupAssistantController* controller() const { return controller_; }
    // Shows the state as it is now.
    virtual void refresh() = 0;

protected:
    // Call at the end of the subclass's constructor.
    void follow();
    // A vertical scroll area filling the view, and its content column
    // inset 28 left and right and 8 top and bottom.
    QVBoxLayout* scrollingColumn(int spacing);
    QVBoxLayout* fixedColumn(int spacing);
    QScrollArea* scroll() const { return scroll_; }

private:
    SetupAssistantController* controller_;
    QScrollArea* scroll_ = nullptr;
};

} // namespace brevanto::utility
