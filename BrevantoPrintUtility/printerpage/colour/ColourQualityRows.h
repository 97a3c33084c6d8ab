#pragma once
// The colour-quality rows of a colour printer's Image section. For
// ESC/Label: media type, print quality and direction on the models that
// take them, colour correction with its adjustments while no profile is
// chosen, print speed, the spot colour list and the two head options. For
// ESC/P Colour: print quality as a resolution with less banding, and
// borderless printing with its media-sensing advice. For both: sharp edges
// for barcodes. Every change is written into the printer's colourQuality
// (and, for ESC/P Colour's print quality, its resolution) at once.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "BrevantoPrinting/colour/ColourQuality.h"

class QFileDialog;
class QLabel;
class QPushButton;
class QSpinBox;

namespace brevanto::utility {

class CardToggleRow;
class ElidedLabel;
class OptionPopup;
class PrinterPageController;

class ColourQualityRows : public QWidget {
    Q_OBJECT
public:
    explicit ColourQualityRows(PrinterPageController& page, QWidget* parent = nullptr);

    void refresh();

    const std::optional<QString>& spotProblem() const { return spotProblem_; }
    // Choose…: the file dialog for a .ucl file (window-modal).
    void chooseSpotColourList();
    // What the dialog does with the file chosen.
    void useSpotColourList(const QString& file);
    void removeSpotColourList();
    QFileDialog* openDialog() const;

private:
    // Decodes the printer's quality, applies the change, stores the JSON.
    void edit(const std::function<void(printing::ColourQuality&)>& change);
    QWidget* stepperRow(const QString& title, const QString& objectName, std::int64_t printing::ColourQuality::*member);
    CardToggleRow* toggle(const QString& title, const QString& caption, const QString& objectName,
                          bool printing::ColourQuality::*member);

    PrinterPageController& page_;
    QWidget* mediaType_;
    OptionPopup* mediaTypePopup_;
    QWidget* printQuality_;
    OptionPopup* printQualityPopup_;
    QWidget* direction_;
    OptionPopup* directionPopup_;
    QLabel* correctionOff_;
    QWidget* correction_;
    OptionPopup* correctionPopup_;
    QWidget* adjustments_;
    std::vector<std::pair<QSpinBox*, std::int64_t printing::ColourQuality::*>> steppers_;
    QWidget* speed_;
    OptionPopup* speedPopup_;
    QWidget* spot_;
    ElidedLabel* spotName_;
    QPushButton* spotRemove_;
    QLabel* spotProblemLabel_;
    QLabel* spotWithProfile_;
    CardToggleRow* preferQuality_;
    CardToggleRow* edgeCorrection_;
    QWidget* rasterQuality_;
    OptionPopup* rasterQualityPopup_;
    CardToggleRow* borderless_;
    QLabel* blackMarkAdvice_;
    CardToggleRow* sharpEdges_;
    std::vector<std::pair<CardToggleRow*, bool printing::ColourQuality::*>> toggles_;
    QPointer<QFileDialog> dialog_;
    std::optional<QString> spotProblem_;
};

} // namespace brevanto::utility
