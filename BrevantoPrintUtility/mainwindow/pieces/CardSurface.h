#pragma once
// The one card look of the app as a container: its layout sits `inset` in
// from the edges, on the surface that paintCardSurface draws.
//   auto* card = new CardSurface(/*cornerRadius*/ 12, /*inset*/ 14);
//   auto* rows = new QVBoxLayout(card);   // margins are set by the card
//   rows->addWidget(...);
// The card keeps its contents margins equal to `inset`; do not change them.
#include <QWidget>

namespace brevanto::utility {

class CardSurface : public QWidget {
    Q_OBJECT
public:
    explicit CardSurface(qreal cornerRadius = 12, int inset = 14, bool selected = false, QWidget* parent = nullptr);

    qreal cornerRadius() const { return cornerRadius_; }
    int inset() const { return inset_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void setCornerRadius(qreal radius);
    void setInset(int inset);

    // Installs the layout with the card's margins (a convenience for new QVBoxLayout(card)).
    void setLayout(QLayout* layout);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    qreal cornerRadius_;
    int inset_;
    bool selected_;
};

} // namespace brevanto::utility
