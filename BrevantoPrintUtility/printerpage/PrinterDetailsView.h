#pragma once
// The settings page of one printer, as the main window shows it in its
// detail area: the toolbar (Export Settings, Delete or Cancel, Save), the
// search field, the offline banner, the form's sections in their fixed
// order and the message when the search matches nothing, with the dialogs
// the toolbar asks for. Layout and binding only: the state and operations
// are its PrinterPageController's.
//
// The main window makes one per printer it shows:
//   new PrinterDetailsView(printer, context, services, [=] { /* select another */ });
// `services` carries what Save and Delete hand their work to (the
// configuration store, icon writer and queue installer) and the app's
// PrinterAvailability.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "BrevantoPrintUtility/printerpage/FormSection.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace brevanto::utility {

class PrinterDetailsView : public QWidget {
    Q_OBJECT
public:
    PrinterDetailsView(PrinterSettings& printer, ModelContext& context, PrinterPageServices services,
                       std::function<void()> onRemoved = {},
                       std::vector<FormSectionEntry> sections = standardFormSections(), QWidget* parent = nullptr);
    ~PrinterDetailsView() override;

    PrinterPageController& controller() const { return *controller_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* clearSearchButton() const { return clearSearch_; }
    QWidget* offlineBanner() const { return banner_; }
    QLabel* noMatchLabel() const { return noMatch_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    QScrollArea* form() const { return scroll_; }
    // The section of this id, null when the form has none.
    FormSection* section(std::string_view id) const;
    // The dialog open now, or null.
    QMessageBox* openAlert() const;
    QFileDialog* exportDialog() const;
    // The sheets of the printer's lists and icon while they are open, or null.
    QDialog* sizesSheet() const { return sizesSheet_; }
    QDialog* previewSheet() const { return previewSheet_; }
    QDialog* extractionsSheet() const { return extractionsSheet_; }
    QDialog* actionsSheet() const { return actionsSheet_; }
    QDialog* iconEditorSheet() const { return iconSheet_; }

    // Brings every control in line with the page's state now (it also
    // happens on the next turn of the event loop after any change).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    // The name a confirmation asks about.
    std::string printerName() const;
    void syncDialogs();
    void syncEditorSheets();
    // Opens the sheet `make` builds while `wanted` holds (none built: only
    // `closed`), closes it when not; `closed` runs when it has closed.
    void presentSheet(QPointer<QDialog>& sheet, bool wanted, const std::function<QDialog*()>& make,
                      const std::function<void()>& closed);
    QMessageBox* confirmation(const QString& title, const QString& destructive, const QString& objectName,
                              std::function<void()> confirmed, std::function<void()> closed);

    std::unique_ptr<PrinterPageController> controller_;
    std::function<void()> onRemoved_;
    QLineEdit* search_;
    QToolButton* clearSearch_;
    QWidget* banner_;
    QLabel* noMatch_;
    QLabel* status_;
    QPushButton* export_;
    QPushButton* delete_;
    QPushButton* cancel_;
    QPushButton* save_;
    QScrollArea* scroll_;
    std::vector<std::pair<std::string_view, FormSection*>> sections_;
    QPointer<QMessageBox> deleteDialog_;
    QPointer<QMessageBox> cancelDialog_;
    QPointer<QMessageBox> installDialog_;
    QPointer<QFileDialog> exportDialog_;
    QPointer<QDialog> sizesSheet_;
    QPointer<QDialog> extractionsSheet_;
    QPointer<QDialog> actionsSheet_;
    QPointer<QDialog> iconSheet_;
    QPointer<QDialog> previewSheet_;
    bool refreshPending_ = false;
};

} // namespace brevanto::utility
