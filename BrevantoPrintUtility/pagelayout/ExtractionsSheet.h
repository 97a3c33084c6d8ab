#pragma once
// A printer's extraction groups as cards (a small diagram of the page, the
// name, "2 labels, installed as a paper size"), "Add Extraction", and per card an edit on
// click and a delete with confirmation. Every change is stored at once (see
// ExtractionsController). Open it with open(); "Done" closes it.
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"

class QPushButton;
class QVBoxLayout;

namespace brevanto::utility {

class ExtractionsController;
class PDFFileChooser;

class ExtractionsSheet : public QDialog {
    Q_OBJECT
public:
    ExtractionsSheet(ExtractionsController* controller, QWidget* parent = nullptr,
                     std::shared_ptr<PDFFileChooser> chooser = {});

    ExtractionsController* controller() const { return controller_; }
    QWidget* emptyPanel() const { return empty_; }
    QList<QWidget*> cards() const { return cards_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* doneButton() const { return done_; }
    // The assistant sheet open for adding or editing, or null.
    ExtractionAssistantSheet* assistant() const { return assistant_; }
    QMessageBox* deleteConfirmation() const { return confirm_; }

    // What the card at a position's buttons do.
    void openAssistant(std::optional<int> editPosition);
    void askToDelete(int position);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* card(int position);

    ExtractionsController* controller_;
    std::shared_ptr<PDFFileChooser> chooser_;
    QWidget* empty_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    QList<QWidget*> cards_;
    QPushButton* add_ = nullptr;
    QPushButton* done_ = nullptr;
    // Both close themselves and go with the event loop.
    QPointer<ExtractionAssistantSheet> assistant_;
    QPointer<QMessageBox> confirm_;
};

} // namespace brevanto::utility
