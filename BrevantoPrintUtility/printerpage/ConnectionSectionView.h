#pragma once
// The Connection section: the connection-type tiles, then the rows of the
// chosen type (USB and Bonjour device pickers, network address and
// protocol, serial port and baud, output folder). While it is on screen it
// watches the Alt key, which reveals Raw to File.
#include <QPointer>
#include <QTimer>

#include <vector>

#include "BrevantoPrintUtility/printerpage/ConnectionRules.h"
#include "BrevantoPrintUtility/printerpage/FormSection.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace brevanto::utility {

class CardToggleRow;
class StretchPopup;
class TileChoice;

// Follows the Alt key for the whole application (one per section on
// screen) without consuming its events. Alt counts as held once it has been
// down a moment with no other key: Alt+letter opens a menu and Alt+Tab
// changes windows on Linux desktops, and such a chord must not rebuild the
// page under the keys (it had the menu bar's Alt+letter fail on this page).
class OptionKeyMonitor : public QObject {
    Q_OBJECT
public:
    explicit OptionKeyMonitor(std::function<void(bool)> onChange, QObject* parent = nullptr);
    ~OptionKeyMonitor() override;

    // How long Alt is down alone before it counts as held.
    static constexpr int holdMilliseconds = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHeld(bool held);

    std::function<void(bool)> onChange_;
    QTimer* hold_;
    bool held_ = false;
};

class ConnectionSectionView : public FormSection {
    Q_OBJECT
public:
    explicit ConnectionSectionView(PrinterPageController& page, QWidget* parent = nullptr);

    TileGrid* typeTiles() const { return typeTiles_; }
    OptionKeyMonitor* keyMonitor() const { return monitor_; }

protected:
    void update() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTiles();
    void presentChoices(StretchPopup* popup, const std::vector<Choice>& choices, const QString& value);
    void chooseFolder();

    TileGrid* typeTiles_;
    std::vector<int> tileTypes_;
    int tileSelected_ = -1;
    StretchPopup* usbPicker_;
    QLabel* usbNote_;
    CardToggleRow* usbPort_;
    StretchPopup* bonjourPicker_;
    QLineEdit* address_;
    StretchPopup* protocol_;
    QLineEdit* queue_;
    QLineEdit* path_;
    StretchPopup* serialPicker_;
    StretchPopup* baud_;
    QLineEdit* outputFolder_;
    QPointer<OptionKeyMonitor> monitor_;
};

} // namespace brevanto::utility
