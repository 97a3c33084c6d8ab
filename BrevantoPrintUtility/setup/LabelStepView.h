#pragma once
// The label step: the sizes the chosen model offers as tiles, each with a
// drawing of the label to scale, and the custom size typed in millimetres
// or inches (the values are always kept in millimetres).
#include <QList>
#include <QStringList>

#include "BrevantoPrintUtility/mainwindow/pieces/SurfaceButton.h"
#include "BrevantoPrintUtility/setup/SetupStepView.h"

class QGridLayout;
class QLabel;
class QLineEdit;

namespace brevanto::utility {

class CardSurface;
class TileChoice;

// A label size as the tiles show it: the label drawn to scale within
// 96 × 62 over its name and its size in millimetres. Display only.
class LabelFace : public QWidget {
    Q_OBJECT
public:
    explicit LabelFace(QWidget* parent = nullptr);
    void setSize(const QString& title, std::int64_t width, std::int64_t height);
    const QString& title() const { return title_; }
    const QString& millimetres() const { return millimetres_; }
    // The name's lines as they show at the face's size: one, shortened where
    // it does not fit, or two where the face has the room below.
    QStringList shownName() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString millimetres_;
    std::int64_t width_ = 1;
    std::int64_t height_ = 1;
};

// One size to choose, on the card surface.
class SizeTile : public SurfaceButton {
    Q_OBJECT
public:
    SizeTile(const QString& title, std::int64_t width, std::int64_t height, std::function<void()> action,
             QWidget* parent = nullptr);
    LabelFace* face() const { return face_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    LabelFace* face_;
};

class LabelStepView : public SetupStepView {
    Q_OBJECT
public:
    explicit LabelStepView(SetupAssistantController* controller, QWidget* parent = nullptr);
    void refresh() override;

    QList<SizeTile*> tiles() const { return tiles_; }
    CardSurface* customCard() const { return customCard_; }
    LabelFace* customFace() const { return customFace_; }
    QWidget* customControls() const { return customControls_; }
    TileChoice* millimetresTile() const { return mm_; }
    TileChoice* inchesTile() const { return inches_; }
    QLineEdit* widthField() const { return widthField_; }
    QLineEdit* heightField() const { return heightField_; }
    QLabel* widthUnit() const { return widthUnit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTiles();
    void commitLength(QLineEdit* field, bool width);

    QGridLayout* grid_ = nullptr;
    QList<SizeTile*> tiles_;
    std::vector<std::string> shownIDs_;
    CardSurface* customCard_ = nullptr;
    LabelFace* customFace_ = nullptr;
    QWidget* customControls_ = nullptr;
    TileChoice* mm_ = nullptr;
    TileChoice* inches_ = nullptr;
    QLineEdit* widthField_ = nullptr;
    QLineEdit* heightField_ = nullptr;
    QLabel* widthUnit_ = nullptr;
    QLabel* heightUnit_ = nullptr;
};

} // namespace brevanto::utility
