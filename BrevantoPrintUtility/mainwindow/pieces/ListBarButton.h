#pragma once
// An icon-only button for the bar under a list: the symbol alone, at least
// 16 × 16, borderless; its title is the tooltip and the accessible name.
//   auto* add = new ListBarButton("plus", localised("Add a Printer"), [this] { ... });
//   add->setObjectName("addPrinterButton");
// A click calls the action directly.
#include <QToolButton>

#include <functional>

namespace brevanto::utility {

class ListBarButton : public QToolButton {
    Q_OBJECT
public:
    ListBarButton(QString symbol, const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTitle(const QString& title);
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    const QString& title() const { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();

    QString symbol_;
    QString title_;
    std::function<void()> action_;
};

} // namespace brevanto::utility
