#pragma once
// The "Read from Printer" and "Save to Printer" row of a USB printer's
// options: the two buttons, a busy indicator while a transfer runs and the
// status line of the last read or save. The buttons wait while the printer
// is not available or a transfer is under way. The Options section places
// it as its printerSync row and calls refresh() when the page changes.
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brevanto::utility {

class PrinterPageController;

class PrinterSyncRow : public QWidget {
    Q_OBJECT
public:
    explicit PrinterSyncRow(PrinterPageController& page, QWidget* parent = nullptr);

    void refresh();

    QPushButton* readButton() const { return read_; }
    QPushButton* saveButton() const { return save_; }
    QProgressBar* busyIndicator() const { return busy_; }
    QLabel* statusLine() const { return status_; }

private:
    PrinterPageController& page_;
    QPushButton* read_;
    QPushButton* save_;
    QProgressBar* busy_;
    QLabel* status_;
};

} // namespace brevanto::utility
