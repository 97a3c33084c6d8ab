#pragma once
// One line of plain text that is shortened with an ellipsis when the room is
// narrower than the text (at the end, or in the middle for names whose both
// ends matter). Its size hint is the whole text; it may shrink to nothing.
//   auto* name = new ElidedLabel(record.name, Qt::ElideMiddle);
// The accessible name is always the whole text.
#include <QFrame>
#include <QString>

namespace brevanto::utility {

class ElidedLabel : public QFrame {
    Q_OBJECT
public:
    explicit ElidedLabel(QString text = {}, Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The text as drawn at the current width.
    QString displayedText() const;
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    Qt::TextElideMode mode_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace brevanto::utility
