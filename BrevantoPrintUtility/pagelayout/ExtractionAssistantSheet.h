#pragma once
// The extraction assistant's sheet (720 × 760): the label size, the name
// and how the group is added, the page kind, the PDF hint and the page
// layout editor; the whole sheet takes a dropped PDF. Open it with open():
// it closes itself on Cancel and on Add Extraction / Save, the latter
// handing the group to the controller's onCreate.
#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brevanto::utility {

class AddAsPopup;
class DropTargetHighlight;
class ExtractionAssistantController;
class ExtractionNameCard;
class LabelPDFHint;
class PageKindTile;
class PageLayoutEditorView;
class PanelHeader;
class PDFFileChooser;
class StretchPopup;

class ExtractionAssistantSheet : public QDialog {
    Q_OBJECT
public:
    // Takes the controller; the chooser defaults to the open panel.
    ExtractionAssistantSheet(ExtractionAssistantController* controller, QWidget* parent = nullptr,
                             std::shared_ptr<PDFFileChooser> chooser = {});

    ExtractionAssistantController* controller() const { return controller_; }
    PageLayoutEditorView* editor() const { return editor_; }
    StretchPopup* sizePopup() const { return sizePopup_; }
    QLineEdit* nameField() const;
    AddAsPopup* addAs() const;
    QComboBox* nameModePicker() const { return nameMode_; }
    QLabel* installsAs() const { return installsAs_; }
    PageKindTile* singleTile() const { return single_; }
    PageKindTile* multipleTile() const { return multiple_; }
    LabelPDFHint* hint() const { return hint_; }
    QWidget* irregularNotice() const { return irregular_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    DropTargetHighlight* highlight() const { return highlight_; }

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();

    ExtractionAssistantController* controller_;
    std::shared_ptr<PDFFileChooser> chooser_;
    PanelHeader* header_ = nullptr;
    QWidget* irregular_ = nullptr;
    StretchPopup* sizePopup_ = nullptr;
    ExtractionNameCard* nameCard_ = nullptr;
    QWidget* nameModeRow_ = nullptr;
    QComboBox* nameMode_ = nullptr;
    QLabel* installsAs_ = nullptr;
    PageKindTile* single_ = nullptr;
    PageKindTile* multiple_ = nullptr;
    LabelPDFHint* hint_ = nullptr;
    PageLayoutEditorView* editor_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    DropTargetHighlight* highlight_ = nullptr;
};

} // namespace brevanto::utility
