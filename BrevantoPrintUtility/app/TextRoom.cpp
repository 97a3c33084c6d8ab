#include "BrevantoPrintUtility/app/TextRoom.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QTextFrame>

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
const char* const kWatchedProperty = "brevantoTextRoomWatched";

void setLabelMargins(QLabel* label, const QMargins& added) {
    const QMargins before = label->property(kAddedProperty).value<QMargins>();
    if (before == added) return;
    label->setProperty(kAddedProperty, QVariant::fromValue(added));
    label->setContentsMargins(label->contentsMargins() - before + added);
}

// A label whose text QLabel lays out in a document of its own (rich text,
// links, text that can be selected) draws it clipped to the document's
// height, from its first line's ascent down to its last line's descent,
// however tall the label is: the room goes into the document, as the top and
// bottom margins of its root frame. The label sets that frame's margins to
// none each time it lays the text out, and the document tells of that change
// at once, so they are given again before the layout is done.
void giveDocumentRoom(QTextDocument* doc, const QFont& font) {
    const InkRoom room = inkRoom(font);
    QTextFrameFormat format = doc->rootFrame()->frameFormat();
    if (format.topMargin() == room.above && format.bottomMargin() == room.below) return;
    format.setTopMargin(room.above);
    format.setBottomMargin(room.below);
    doc->rootFrame()->setFrameFormat(format);
}

void giveRoom(QLabel* label) {
    QTextDocument* doc = label->findChild<QTextDocument*>();
    if (!doc) {
        const InkRoom room = inkRoom(label->font());
        setLabelMargins(label, QMargins(0, room.above, 0, room.below));
        return;
    }
    setLabelMargins(label, QMargins());
    if (!doc->property(kWatchedProperty).toBool()) {
        doc->setProperty(kWatchedProperty, true);
        QObject::connect(doc, &QTextDocument::contentsChanged, label, [doc, label] { giveDocumentRoom(doc, label->font()); });
    }
    giveDocumentRoom(doc, label->font());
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
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::FontChange:
        if (auto* label = qobject_cast<QLabel*>(watched)) giveRoom(label);
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        // A label takes a document of its own, or drops it, as its text
        // format and interaction flags change: once the child is whole, the
        // room moves to where the label draws.
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->testAttribute(Qt::WA_WState_Polished))
            QMetaObject::invokeMethod(
                this, [label = QPointer<QLabel>(label)] { if (label) giveRoom(label); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return false;
}

} // namespace brevanto::utility
