#pragma once
// The small views the two assistants put around the page layout editor:
// the page-kind tile, the "Add as" choice and the Name card that holds it,
// the hint row that invites a label PDF, and the dashed frame shown while a
// file is dragged over a drop area.
#include <QWidget>

#include <functional>
#include <optional>

#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SurfaceButton.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace brevanto::utility {

class StretchPopup;
class SymbolLabel;

// A large selectable tile: the symbol at 28 points over a title and a
// subtitle, on the card surface (radius 14), at least 124 high. It narrows
// to `minimumTileWidth`, its texts wrapping, so that three fit a sheet.
class PageKindTile : public SurfaceButton {
    Q_OBJECT
public:
    static constexpr int minimumTileWidth = 110;
    static constexpr int minimumHeight = 124;

    PageKindTile(QString icon, const QString& title, const QString& subtitle, bool selected,
                 std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void selectionUpdated() override;

private:
    SymbolLabel* symbol_;
};

// "Add as": a paper size of the printer, or a printer of its own.
class AddAsPopup : public QWidget {
    Q_OBJECT
public:
    explicit AddAsPopup(QWidget* parent = nullptr);
    void setInstallAsSize(bool installAsSize);
    bool installAsSize() const { return installAsSize_; }
    StretchPopup* popup() const { return popup_; }
    QLabel* note() const { return note_; }

    static QString selectionText(bool installAsSize);
    static bool installAsSizeFor(const QString& selection);

Q_SIGNALS:
    void installAsSizeChosen(bool installAsSize);

private:
    void present();

    bool installAsSize_ = true;
    StretchPopup* popup_;
    QLabel* note_;
};

// The "Name" card of a page layout: the name field over the "Add as"
// choice; an assistant may add rows of its own below them.
class ExtractionNameCard : public CardGroup {
    Q_OBJECT
public:
    explicit ExtractionNameCard(QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    AddAsPopup* addAs() const { return addAs_; }
    void addBelow(QWidget* row);
    // The name is set only when it differs, so that typing keeps its place.
    void present(const QString& name, const QString& placeholder, bool installAsSize);

Q_SIGNALS:
    void nameEdited(const QString& name);
    void installAsSizeChosen(bool installAsSize);

private:
    QVBoxLayout* column_;
    QLineEdit* name_;
    AddAsPopup* addAs_;
};

// "Drop a PDF of your label here to position it", a second line (the
// embedder's note, else the default) and "Choose PDF…".
class LabelPDFHint : public QWidget {
    Q_OBJECT
public:
    explicit LabelPDFHint(QWidget* parent = nullptr);
    void setNote(const std::optional<QString>& note);
    QLabel* noteLabel() const { return note_; }
    QPushButton* chooseButton() const { return choose_; }

Q_SIGNALS:
    void chooseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* note_;
    QPushButton* choose_;
};

// The dashed accent frame over a drop area while a file hovers over it; it
// lets every click and drop through to the area below.
class DropTargetHighlight : public QWidget {
    Q_OBJECT
public:
    explicit DropTargetHighlight(QWidget* area);
    void setTargeted(bool targeted);
    bool targeted() const { return isVisible(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace brevanto::utility
