#pragma once
// A settings row inside a CardGroup: a title (with a wrapping subtitle) and a
// switch level with the title.
//   auto* row = new CardToggleRow(localised("Show in menu bar"), std::nullopt, settings.menuBar());
//   row->setObjectName("menuBarRow");
//   connect(row, &CardToggleRow::toggled, this, [this](bool on) { settings.setMenuBar(on); });
//   row->setOn(settings.menuBar()); // from outside: no toggled()
// `toggled` comes only from the user turning the switch. The switch carries
// the title as its accessible name and the subtitle as its description, so
// the row is announced as one.
#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;

namespace brevanto::utility {

// A switch: a pill with a knob, on in the accent colour.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    qreal knob_ = 0;
    QVariantAnimation animation_;
};

class CardToggleRow : public QWidget {
    Q_OBJECT
public:
    CardToggleRow(const QString& title, std::optional<QString> subtitle, bool isOn, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);

    ToggleSwitch* toggle() const { return switch_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

Q_SIGNALS:
    void toggled(bool on);

private:
    QLabel* title_;
    QLabel* subtitle_;
    ToggleSwitch* switch_;
};

} // namespace brevanto::utility
