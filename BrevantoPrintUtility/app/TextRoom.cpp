#include "BrevantoPrintUtility/app/TextRoom.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>

#include <algorithm>

namespace brevanto::utility {

namespace {

// Capitals with the marks of French, German, Spanish, Italian, Dutch,
// Portuguese and Russian, letters with tails and cedillas, and Japanese,
// Korean and Chinese, whose fallback faces may reach further.
const QString& probe() {
    static const QString text = QString::fromUtf8("ÉÈÊËÀÂÄÅÁÃÇÎÏÍÔÖÓÕÙÛÜÚÑŸĲЁЙÅgjpqyÇŞąę日本語한국어中文");
    return text;
}

const char* const kAddedProperty = "brevantoTextRoom";

void giveRoom(QLabel* label) {
    const InkRoom room = inkRoom(label->font());
    const QMargins added(0, room.above, 0, room.below);
    const QMargins before = label->property(kAddedProperty).value<QMargins>();
    if (before == added) return;
    label->setProperty(kAddedProperty, QVariant::fromValue(added));
    label->setContentsMargins(label->contentsMargins() - before + added);
}

} // namespace

InkRoom inkRoom(const QFont& font) {
    static QHash<QString, InkRoom> cache;
    const QString key = font.key();
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    const QFontMetrics fm(font);
    const QRect ink = fm.tightBoundingRect(probe());
    // One pixel more than the ink reaches: antialiasing spills into it.
    const InkRoom room{std::max(0, -ink.top() - fm.ascent() + 1), std::max(0, ink.bottom() + 1 - fm.descent())};
    if (cache.size() > 500) cache.clear();
    cache.insert(key, room);
    return room;
}

int lineHeight(const QFont& font) {
    const InkRoom room = inkRoom(font);
    return QFontMetrics(font).height() + room.above + room.below;
}

void TextRoom::install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<TextRoom*>(QString(), Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new TextRoom(app));
}

bool TextRoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange)
        if (auto* label = qobject_cast<QLabel*>(watched)) giveRoom(label);
    return false;
}

} // namespace brevanto::utility
