#include "BrevantoPrintUtility/app/ScreenFit.h"

#include <QApplication>
#include <QDialogButtonBox>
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
#include <vector>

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

// Whether a layout item is a row of the window's own buttons (Done, Cancel,
// Save…): a button box, or a layout holding one among its items.
bool isButtonRow(QLayoutItem* item) {
    if (qobject_cast<QDialogButtonBox*>(item->widget())) return true;
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (isButtonRow(l->itemAt(i))) return true;
    return false;
}

// Takes the button box out of a row that holds it among other buttons.
QDialogButtonBox* takeButtonBox(QLayout* row) {
    for (int i = 0; i < row->count(); ++i)
        if (auto* box = qobject_cast<QDialogButtonBox*>(row->itemAt(i)->widget())) {
            delete row->takeAt(i);
            return box;
        }
    return nullptr;
}

// The rows taken out of the window's layout, in a strip of their own with
// the margins they had there. A row too wide for `width` puts the window's
// own buttons on a line below its other ones.
QWidget* strip(const std::vector<QLayoutItem*>& rows, QMargins margins, int spacing, int width) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    for (QLayoutItem* row : rows) {
        if (QLayout* l = row->layout()) {
            QDialogButtonBox* box = nullptr;
            if (qobject_cast<QHBoxLayout*>(l) && l->minimumSize().width() + margins.left() + margins.right() > width)
                box = takeButtonBox(l);
            column->addLayout(l);
            if (box) {
                // On its own line under the row, within the margins the row
                // gave it.
                auto* line = new QHBoxLayout;
                const QMargins row = l->contentsMargins();
                l->setContentsMargins(row.left(), row.top(), row.right(), 0);
                line->setContentsMargins(row.left(), 0, row.right(), row.bottom());
                line->addWidget(box);
                column->addLayout(line);
            }
        } else {
            column->addWidget(row->widget());
            delete row;
        }
    }
    return holder;
}

// Moves the window's layout, with every widget in it, into a scroll area that
// becomes the window's content, where what the window cannot show scrolls up
// and down; the rows of the window's own buttons at either end stay outside
// it, always in view, on two lines where one is wider than `width`. The
// contents take the area's width: they wrap or narrow rather than scroll
// sideways.
void scrollContents(QWidget* window, int width) {
    // A main window's own layout holds its bars: its central widget scrolls by itself.
    if (qobject_cast<QMainWindow*>(window) || window->property("brevanto.screenFit.scrolls").toBool()) return;
    QLayout* layout = window->layout();
    if (!layout) return;
    std::vector<QLayoutItem*> above;
    std::vector<QLayoutItem*> below;
    while (layout->count() > 0 && isButtonRow(layout->itemAt(0))) above.push_back(layout->takeAt(0));
    while (layout->count() > 0 && isButtonRow(layout->itemAt(layout->count() - 1)))
        below.insert(below.begin(), layout->takeAt(layout->count() - 1));
    const QMargins m = layout->contentsMargins();
    const int spacing = std::max(0, layout->spacing());
    auto* content = new QWidget;
    content->setObjectName(window->objectName() + QStringLiteral(".content"));
    // Taking the layout over moves its widgets to the new parent too.
    content->setLayout(layout);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!above.empty()) {
        outer->addWidget(strip(above, QMargins(m.left(), m.top(), m.right(), spacing), spacing, width));
        layout->setContentsMargins(m.left(), 0, m.right(), m.bottom());
    }
    QScrollArea* area = scrollingArea(content);
    area->setObjectName(window->objectName() + QStringLiteral(".scroll"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(area, 1);
    if (!below.empty()) {
        outer->addWidget(strip(below, QMargins(m.left(), spacing, m.right(), m.bottom()), spacing, width));
        layout->setContentsMargins(m.left(), layout->contentsMargins().top(), m.right(), 0);
    }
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
        // What the contents cannot do without: a preferred or a wished-for
        // least size gives way to the screen where the contents still fit.
        const QSize need = window_->minimumSizeHint();
        if (!scrollsItself_ && (need.width() > room.width() || need.height() > room.height()))
            scrollContents(window_, room.width());
        const QSize size = preferred.boundedTo(room);
        if (fixed_) {
            window_->setFixedSize(size);
        } else {
            window_->setMinimumSize(minimum.boundedTo(room));
            window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            if (!window_->isVisible()) window_->resize(size);
            // Showing sizes a window that was not sized yet to its contents'
            // wish, which the screen may not have.
            else if (window_->isWindow() && (window_->width() > room.width() || window_->height() > room.height()))
                window_->resize(window_->size().boundedTo(room));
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
