#pragma once
// The setup assistant's sheet (780 × 580): the sidebar with the progress
// list and "Start with a Blank Printer", the step's header, the step itself
// (made afresh on every move, sliding in from the side it comes from) and
// the button bar with Cancel, Back and Continue or Create Printer. Open it
// with open(); it runs its own USB and Bonjour discovery while shown and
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
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    int number_;
    Phase phase_;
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

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSidebar();
    void showStep(bool animated);
    void refresh();
    void refreshProgress();

    SetupAssistantController* controller_;
    std::shared_ptr<PDFFileChooser> chooser_;
    QVBoxLayout* progress_ = nullptr;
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
