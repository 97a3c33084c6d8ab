#pragma once
// The Email tab: the account list with the editor inside it, bound to an
// EmailSettingsController.
#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace brevanto::utility {

class CardGroup;
class EmailSettingsController;
class TileChoice;

class EmailSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit EmailSettingsView(EmailSettingsController* controller = nullptr, QWidget* parent = nullptr);
    EmailSettingsController& controller() { return *controller_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* editor();
    QWidget* accountRow(const struct EmailAccountRowData& row);
    void syncDraft();
    void syncStatus();

    EmailSettingsController* controller_;
    CardGroup* card_;
    QPointer<QWidget> content_;
    QLabel* problem_;
    // The open editor's controls (none while it is closed).
    QPointer<QLineEdit> name_, host_, port_;
    std::array<QPointer<TileChoice>, 3> tiles_;
    QPointer<QPushButton> sendTest_, save_;
    QPointer<QProgressBar> sending_;
    QPointer<QLabel> result_, saveFailed_, clearLogin_;
};

} // namespace brevanto::utility
