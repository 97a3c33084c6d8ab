#pragma once
// The compact rows of the layout editor's settings: a cell with a symbol,
// a title and a control at its end, and the locale-formatted number fields
// that sit in them. The fields clamp nothing; an owner with a range clamps
// in what it does with the value.
//   auto* scale = new InspectorNumber(QStringLiteral("%"));
//   auto* cell = new InspectorCell("arrow.up.left.and.arrow.down.right", localised("Scale"),
//                                  localised("Makes the PDF bigger…"), scale);
#include <QLineEdit>
#include <QWidget>

#include <optional>

class QLabel;

namespace brevanto::utility {

class InspectorCell : public QWidget {
    Q_OBJECT
public:
    InspectorCell(const QString& icon, const QString& title, const std::optional<QString>& help, QWidget* content,
                  QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QLabel* titleLabel() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* title_;
    QWidget* content_;
};

// A number field, 48 wide and right-aligned, with its unit after it. It
// shows the value in the user's locale and reports what the user commits
// (Return or leaving the field); text that does not parse keeps the value.
class InspectorField : public QWidget {
    Q_OBJECT
public:
    QLineEdit* edit() const { return edit_; }
    QLabel* unitLabel() const { return unit_; }

protected:
    InspectorField(const QString& unit, int width, QWidget* parent);
    virtual void commit(const QString& text) = 0;
    void display(const QString& text);

private:
    QLineEdit* edit_;
    QLabel* unit_;
};

class InspectorNumber : public InspectorField {
    Q_OBJECT
public:
    explicit InspectorNumber(const QString& unit, QWidget* parent = nullptr);
    qint64 value() const { return value_; }
    void setValue(qint64 value);

Q_SIGNALS:
    void valueEdited(qint64 value);

protected:
    void commit(const QString& text) override;

private:
    qint64 value_ = 0;
};

class InspectorDecimal : public InspectorField {
    Q_OBJECT
public:
    // 48 points wide in the settings cells, 64 as the editor's millimetre fields.
    explicit InspectorDecimal(const QString& unit, int width = 48, QWidget* parent = nullptr);
    double value() const { return value_; }
    void setValue(double value);

Q_SIGNALS:
    void valueEdited(double value);

protected:
    void commit(const QString& text) override;

private:
    double value_ = 0;
};

} // namespace brevanto::utility
