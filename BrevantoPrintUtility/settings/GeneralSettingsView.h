#pragma once
// The General tab: appearance tiles, the language pop-up, updates and the
// network sharing switches, bound to a GeneralSettingsController.
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace brevanto::utility {

class CardToggleRow;
class GeneralSettingsController;
class StretchPopup;
class TileChoice;

class GeneralSettingsView : public QWidget {
    Q_OBJECT
public:
    // `controller`: none makes one on the app's shared store and settings.
    explicit GeneralSettingsView(GeneralSettingsController* controller = nullptr, QWidget* parent = nullptr);
    GeneralSettingsController& controller() { return *controller_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    GeneralSettingsController* controller_;
    std::array<TileChoice*, 3> tiles_{};
    StretchPopup* language_;
    CardToggleRow* bonjour_;
    CardToggleRow* airPrint_;
    QLabel* problem_;
};

} // namespace brevanto::utility
