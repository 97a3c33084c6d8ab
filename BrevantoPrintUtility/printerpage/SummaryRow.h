#pragma once
// A one-line row that opens something: an optional image, the text, flexible
// space and a small chevron, the whole of it one flat button (a click
// anywhere in the row counts, the space before the chevron too). The list
// cards show their counts in one, the information section its Icon row.
//   auto* row = new SummaryRow(localised("3 Sizes"));
//   row->setObjectName("sizesCard");
//   connect(row, &QAbstractButton::clicked, this, [this] { page().setShowSizes(true); });
// The text is plain and is the button's accessible name; a row that stands
// for a card titled elsewhere (the section's "Label Sizes" over "3 Sizes")
// is named by both: setTitle("Label Sizes") makes it "Label Sizes: 3 Sizes".
#include <QAbstractButton>
#include <QImage>

class QLabel;

namespace brevanto::utility {

class SymbolLabel;

class SummaryRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SummaryRow(const QString& text = {}, QWidget* parent = nullptr);

    void setSummary(const QString& text);
    void setTitle(const QString& title);
    QString summary() const;
    // Shown at the leading edge, stretched into `side` × `side`; a null
    // image shows none.
    void setImage(const QImage& image, int side);
    QLabel* textLabel() const { return text_; }
    QLabel* imageLabel() const { return image_; }
    SymbolLabel* chevron() const { return chevron_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rename();

    QString title_;
    QLabel* image_;
    QLabel* text_;
    SymbolLabel* chevron_;
    bool hovered_ = false;
};

} // namespace brevanto::utility
