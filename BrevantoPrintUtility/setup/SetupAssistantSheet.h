#pragma once
// The setup assistant's sheet (780 × 580): the sidebar with the progress
// list and "Start with a Blank Printer", the step's header, the step itself
// (made afresh on every move, sliding in from the side it comes from) and
// the button bar with Cancel, Back and Continue or Create Printer. On a
// sheet too narrow for the sidebar beside the step and its buttons (a small
// screen at a large scale) the sidebar narrows to the steps' markers and a
// symbol for the blank printer, their names in tooltips. Open it with open(); it runs its own USB and Bonjour discovery while shown and
// closes itself when the controller says so.
#include <QDialog>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>
#include <memory>

#include "BrevantoPrintUtility/setup/SetupStepView.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brevanto::utility {

class DropTargetHighlight;
class PanelHeader;
class PDFFileChooser;
class PrinterSettings;
class SetupAssistantController;

// One row of the progress list: the numbered (or ticked) marker and the
// step's label, one element for assistive technologies.
class SetupProgressRow : public QWidget {
    Q_OBJECT
public:
    enum class Phase { upcoming, current, done };
    SetupProgressRow(const QString& label, int number, Phase phase, QWidget* parent = nullptr);
    Phase phase() const { return phase_; }
    int number() const { return number_; }
    const QString& label() const { return label_; }
    // Only the marker, the label in the tooltip: the narrow sidebar's row.
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    int number_;
    Phase phase_;
    bool compact_ = false;
};

class SetupAssistantSheet : public QDialog {
    Q_OBJECT
public:
    // Takes the controller; the chooser defaults to the open panel.
    SetupAssistantSheet(SetupAssistantController* controller, QWidget* parent = nullptr,
                        std::shared_ptr<PDFFileChooser> chooser = {});
    ~SetupAssistantSheet() override;

    SetupAssistantController* controller() const { return controller_; }
    SetupStepView* stepView() const { return step_; }
    QList<SetupProgressRow*> progressRows() const;
    PanelHeader* header() const { return header_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* blankButton() const { return blank_; }
    DropTargetHighlight* highlight() const { return highlight_; }
    // The step view's slide is running.
    bool transitioning() const { return slide_.state() == QAbstractAnimation::Running; }
    // The sidebar shows only the steps' markers, the sheet being narrow.
    bool compactSidebar() const { return compact_; }

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCompactSidebar(bool compact);
    void fitStepMargins(SetupStepView* view) const;
    QWidget* makeSidebar();
    void showStep(bool animated);
    void refresh();
    void refreshProgress();

    SetupAssistantController* controller_;
    std::shared_ptr<PDFFileChooser> chooser_;
    QWidget* sidebar_ = nullptr;
    QLabel* sidebarTitle_ = nullptr;
    QVBoxLayout* progress_ = nullptr;
    QLayout* bar_ = nullptr;
    bool compact_ = false;
    PanelHeader* header_ = nullptr;
    QWidget* stepArea_ = nullptr;
    QPointer<SetupStepView> step_;
    QVariantAnimation slide_;
    QPushButton* cancel_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* blank_ = nullptr;
    DropTargetHighlight* highlight_ = nullptr;
    std::vector<int> shownProgress_;
};

// The main window's assistant: the sheet on the system's USB bus and Avahi,
// handing its printer to onCreate and a blank start to onBlank.
QDialog* makeSetupAssistantSheet(QWidget* parent, std::function<void(PrinterSettings*)> onCreate,
                                 std::function<void()> onBlank);

} // namespace brevanto::utility
