#pragma once
// The PDF Output section of a PDF printer: the folder each job is saved to
// as a PDF (none: only the print actions run) and whether a job becomes one
// PDF or one per page.
#include "BrevantoPrintUtility/printerpage/FormSection.h"

class QLineEdit;
class QPushButton;

namespace brevanto::utility {

class StretchPopup;

class PdfOutputSectionView : public FormSection {
    Q_OBJECT
public:
    explicit PdfOutputSectionView(PrinterPageController& page, QWidget* parent = nullptr);

protected:
    void update() override;

private:
    QLineEdit* location_;
    QPushButton* clear_;
    StretchPopup* saveAs_;
};

} // namespace brevanto::utility
