#pragma once
// The content of the About window: the app's icon, name and version, a link
// to its web site and the open-source components it is built from. A fixed
// 550 × 620 that can be moved by dragging any empty part of it.
#include <QVariantMap>
#include <QWidget>

namespace brevanto::utility {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr) : AboutWindow(QVariantMap(), parent) {}
    // `info`: the information dictionary; empty means this build's.
    explicit AboutWindow(const QVariantMap& info, QWidget* parent = nullptr);

    static constexpr QSize preferredSize{550, 620};
    QSize sizeHint() const override { return preferredSize; }

    // The credits as shown (one fixed text).
    static QString credits();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace brevanto::utility
