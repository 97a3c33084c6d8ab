#include "BrevantoPrintUtility/settings/SettingsWidgets.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace brevanto::utility {

namespace {

// Keeps a widget's text in the secondary colour across palette changes.
class SecondaryText : public QObject {
public:
    explicit SecondaryText(QWidget* w) : QObject(w), widget_(w) {
        apply();
        w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) && !applying_) apply();
        return false;
    }

private:
    void apply() {
        applying_ = true;
        // From what the widget inherits, not from the colour set here.
        const QPalette from = widget_->parentWidget() ? widget_->parentWidget()->palette() : QApplication::palette();
        const QColor text = from.color(QPalette::Active, QPalette::WindowText);
        const QColor window = from.color(QPalette::Active, QPalette::Window);
        QPalette p = widget_->palette();
        const QColor mid((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                         (text.blue() + window.blue()) / 2);
        p.setColor(QPalette::WindowText, mid);
        p.setColor(QPalette::Text, mid);
        widget_->setPalette(p);
        applying_ = false;
    }
    QWidget* widget_;
    bool applying_ = false;
};

} // namespace

QLabel* plainLabel(const QString& text, const QString& objectName) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(objectName);
    label->setAccessibleName(text);
    return label;
}

void setSecondary(QWidget* widget) { new SecondaryText(widget); }

void setCaption(QWidget* widget) {
    QFont f = widget->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    widget->setFont(f);
}

QFont titleFont(QFont base) {
    base.setPointSizeF(base.pointSizeF() * 1.55);
    base.setBold(true);
    return base;
}

QFont headlineFont(QFont base) {
    base.setWeight(QFont::DemiBold);
    return base;
}

QFrame* divider(Qt::Orientation orientation) {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* problemLabel(const QString& objectName) {
    auto* label = plainLabel(QString(), objectName);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    label->setPalette(p);
    label->hide();
    return label;
}

void showProblem(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(!text.isEmpty());
}

QVBoxLayout* scrollingColumn(QWidget* tab) {
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("tabScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->setAlignment(Qt::AlignTop);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    return column;
}

CardToggleRow* toggleRow(const QString& title, const QString& objectName, bool on) {
    auto* row = new CardToggleRow(title, std::nullopt, on);
    row->setObjectName(objectName);
    row->toggle()->setObjectName(objectName + QStringLiteral("Switch"));
    return row;
}

QWidget* appIcon(int size) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("appIcon"));
    label->setFixedSize(size, size);
    const qreal ratio = label->devicePixelRatioF();
    QPixmap pixmap;
    if (!QApplication::windowIcon().isNull()) {
        pixmap = QApplication::windowIcon().pixmap(QSize(size, size), ratio);
    } else {
        // No icon of its own: a label on the accent gradient.
        pixmap = QPixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
        QLinearGradient g(0, 0, 0, size);
        g.setColorAt(0, QColor(0x4d, 0x8d, 0xf5));
        g.setColorAt(1, QColor(0x1f, 0x5f, 0xd0));
        p.fillPath(square, g);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        const qreal w = size * 0.56, h = size * 0.40;
        p.drawRoundedRect(QRectF((size - w) / 2, (size - h) / 2, w, h), size * 0.06, size * 0.06);
        p.setBrush(QColor(0x1f, 0x5f, 0xd0));
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF((size - w) / 2 + w * 0.14, (size - h) / 2 + h * (0.22 + 0.22 * i), w * (0.72 - 0.2 * i),
                              h * 0.1));
    }
    label->setPixmap(pixmap);
    return label;
}

} // namespace brevanto::utility
