#pragma once
// The rounded backgrounds of the layout views: the secondary colour at a low
// opacity behind the editor's cells, the diagram area, the PDF card and hint.
#include <QWidget>

namespace brevanto::utility {

void paintSecondaryFill(QWidget& widget, qreal radius, qreal opacity);

// A plain widget on such a background.
class SecondaryFillPanel : public QWidget {
public:
    SecondaryFillPanel(qreal radius, qreal opacity, QWidget* parent = nullptr)
        : QWidget(parent), radius_(radius), opacity_(opacity) {}

protected:
    void paintEvent(QPaintEvent*) override { paintSecondaryFill(*this, radius_, opacity_); }

private:
    qreal radius_;
    qreal opacity_;
};

} // namespace brevanto::utility
