#include "BrevantoPrintUtility/app/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace brevanto::utility {

namespace {

// Room kept for the title bar a window manager adds around a window: the
// window's own size never includes it.
constexpr int titleBarAllowance = 32;

QScreen* screenOf(const QWidget* window) {
    if (window->windowHandle() && window->windowHandle()->screen()) return window->windowHandle()->screen();
    if (const QWidget* parent = window->parentWidget()) return parent->window()->screen();
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// Moves the window's layout, with every widget in it, into a scroll area that
// becomes the window's only content. The contents keep `need` as their
// smallest size, so what the window cannot show scrolls.
void scrollContents(QWidget* window, QSize need) {
    // A main window's own layout holds its bars: its central widget scrolls by itself.
    if (qobject_cast<QMainWindow*>(window) || window->property("brevanto.screenFit.scrolls").toBool()) return;
    QLayout* layout = window->layout();
    if (!layout) return;
    auto* content = new QWidget;
    content->setObjectName(window->objectName() + QStringLiteral(".content"));
    // Taking the layout over moves its widgets to the new parent too.
    content->setLayout(layout);
    content->setMinimumSize(need);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollingArea(content));
    window->setProperty("brevanto.screenFit.scrolls", true);
}

class ScreenFitter final : public QObject {
public:
    static constexpr const char* name = "brevanto.screenFitter";

    ScreenFitter(QWidget* window, QSize preferred, QSize minimum, bool fixed, bool scrollsItself)
        : QObject(window), window_(window), preferred_(preferred), minimum_(minimum), fixed_(fixed),
          scrollsItself_(scrollsItself) {
        setObjectName(QString::fromLatin1(name));
        window->installEventFilter(this);
        apply();
    }

    void apply() {
        const QSize room = usableScreenSize(window_);
        // A layout that fixes its window's size would undo the bounds below;
        // such a window gets its contents' size as the one it would have.
        QSize preferred = preferred_.isValid() ? preferred_ : window_->sizeHint().expandedTo(minimum_);
        QSize minimum = minimum_;
        if (QLayout* l = window_->layout(); l && l->sizeConstraint() == QLayout::SetFixedSize) {
            const QSize natural = l->totalSizeHint();
            if (natural.width() <= room.width() && natural.height() <= room.height()) return;
            l->setSizeConstraint(QLayout::SetDefaultConstraint);
            preferred = minimum = natural;
            fixed_ = true;
        }
        const QSize need = fixed_ ? preferred : minimum.expandedTo(window_->minimumSizeHint());
        if (!scrollsItself_ && (need.width() > room.width() || need.height() > room.height()))
            scrollContents(window_, fixed_ ? preferred : minimum);
        const QSize size = preferred.boundedTo(room);
        if (fixed_) {
            window_->setFixedSize(size);
        } else {
            window_->setMinimumSize(minimum.boundedTo(room));
            window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            if (!window_->isVisible()) window_->resize(size);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && !event->spontaneous()) apply();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    QSize preferred_;
    QSize minimum_;
    bool fixed_;
    bool scrollsItself_;
};

} // namespace

QSize usableScreenSize(const QWidget* window) {
    QScreen* screen = screenOf(window);
    if (!screen) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QSize available = screen->availableGeometry().size();
    return {available.width(), std::max(1, available.height() - titleBarAllowance)};
}

void fitToScreen(QWidget* window, QSize preferred, QSize minimum, bool fixed, bool scrollsItself) {
    for (QObject* old : window->findChildren<QObject*>(QString::fromLatin1(ScreenFitter::name), Qt::FindDirectChildrenOnly))
        delete old;
    new ScreenFitter(window, preferred, minimum, fixed, scrollsItself);
}

QScrollArea* scrollingArea(QWidget* content) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    // The window's own background, not the scroll area's base.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setBackgroundRole(QPalette::Window);
    return area;
}

} // namespace brevanto::utility
