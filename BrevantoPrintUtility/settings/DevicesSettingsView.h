#pragma once
// The Devices tab: devices waiting for approval, jobs from unidentified
// devices and the approved devices, bound to a DevicesController.
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace brevanto::utility {

class CardGroup;
class DevicesController;

class DevicesSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit DevicesSettingsView(DevicesController* controller = nullptr, QWidget* parent = nullptr);
    DevicesController& controller() { return *controller_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildHeld();
    void rebuildApproved();
    void retire(CardGroup*& card);

    DevicesController* controller_;
    QVBoxLayout* column_;
    CardGroup* pending_ = nullptr;
    CardGroup* unidentified_ = nullptr;
    CardGroup* approved_ = nullptr;
    QLabel* problem_;
};

} // namespace brevanto::utility
