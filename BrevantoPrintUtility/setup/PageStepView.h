#pragma once
// The page step: whether the label fills the page or sits, once or many
// times, on a larger page; for the latter the label size, the layout's name
// and how it is added, the invitation to drop or choose a sample PDF, and
// the page layout editor. A PDF dropped anywhere on the step is read too
// (the sheet takes the drop).
#include <memory>

#include "BrevantoPrintUtility/setup/SetupStepView.h"

class QLineEdit;

namespace brevanto::utility {

class AddAsPopup;
class ExtractionNameCard;
class LabelPDFHint;
class PageKindTile;
class PageLayoutEditorView;
class PDFFileChooser;
class StretchPopup;

class PageStepView : public SetupStepView {
    Q_OBJECT
public:
    PageStepView(SetupAssistantController* controller, std::shared_ptr<PDFFileChooser> chooser,
                 QWidget* parent = nullptr);
    void refresh() override;

    PageKindTile* fullPageTile() const { return fullPage_; }
    PageKindTile* singleTile() const { return single_; }
    PageKindTile* severalTile() const { return several_; }
    QWidget* details() const { return details_; }
    StretchPopup* sizePopup() const { return sizePopup_; }
    QLineEdit* nameField() const;
    AddAsPopup* addAs() const;
    LabelPDFHint* hint() const { return hint_; }
    PageLayoutEditorView* editor() const { return editor_; }

private:
    std::shared_ptr<PDFFileChooser> chooser_;
    PageKindTile* fullPage_ = nullptr;
    PageKindTile* single_ = nullptr;
    PageKindTile* several_ = nullptr;
    QWidget* details_ = nullptr;
    StretchPopup* sizePopup_ = nullptr;
    ExtractionNameCard* nameCard_ = nullptr;
    LabelPDFHint* hint_ = nullptr;
    PageLayoutEditorView* editor_ = nullptr;
};

} // namespace brevanto::utility
