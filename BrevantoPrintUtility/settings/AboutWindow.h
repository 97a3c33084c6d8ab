#pragma once
// The content of the About window. Its content is still to come: for now an
// empty area of the window's size.
#include <QWidget>

namespace brevanto::utility {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {420, 300}; }
};

} // namespace brevanto::utility
