#pragma once
// The strip above the main window's detail pane while the print server is
// reported down: a warning, Restart and Repair, or a progress indicator
// while a restart or repair runs. It takes no room while the server runs or
// before the first poll has decided.
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brevanto::utility {

class ServerHealth;

class ServerBanner : public QWidget {
    Q_OBJECT
public:
    explicit ServerBanner(ServerHealth& health, QWidget* parent = nullptr);

    QPushButton* restartButton() const { return restart_; }
    QPushButton* repairButton() const { return repair_; }
    QProgressBar* progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ServerHealth& health_;
    QPushButton* restart_;
    QPushButton* repair_;
    QProgressBar* progress_;
};

} // namespace brevanto::utility
