#pragma once
// The Printer Options section: whether the printer's own stored settings
// are used, the thermal-transfer ribbon, darkness and speed sliders,
// orientation, the print offset rows across and along, then (from its own
// file) the row that reads from and saves to the printer, each as the command set's
// capabilities (and for the ribbon the model's hardware) allow. The sliders and the ribbon rest while the
// printer's own settings are used.
#include <QSlider>

#include <functional>

#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"
#include "BrevantoPrintUtility/printerpage/FormSection.h"

class QLabel;

namespace brevanto::utility {

class CardToggleRow;
class PickerRow;
class PrintOffsetRow;

// A continuous slider over a whole-number setting, with the ends' texts
// either side and the stored value's text after it. Its position runs in
// hundredths, so it moves smoothly; what it stores is the position
// truncated to a whole number. A stored value outside the range (a darkness
// of 0 where the command set's slider starts at 1) widens the range to it,
// end text and all, so that the slider stands where the row's text says; it
// stays stored until the slider is moved. On a narrow card the title stands
// above the rest.
class SettingSlider : public SideBySide {
    Q_OBJECT
public:
    // The row is `name` + "Row", its slider `name` + "Slider".
    SettingSlider(const QString& title, const QString& name, std::function<void(qint64)> stored,
                  QWidget* parent = nullptr);

    // The range, the stored value, the text of an end of the range and the
    // value's text.
    void present(qint64 minimum, qint64 maximum, qint64 value, const std::function<QString(qint64)>& endText,
                 const QString& valueText);
    QSlider* slider() const { return slider_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }
    QLabel* minimumLabel() const { return minimum_; }
    QLabel* maximumLabel() const { return maximum_; }
    // Where the slider stands, in setting units (14.7).
    double position() const;
    // Moves it as a drag would, storing the truncated value.
    void moveTo(double position);

    static constexpr int stepsPerUnit = 100;

private:
    QLabel* title_;
    QSlider* slider_;
    QLabel* minimum_;
    QLabel* maximum_;
    QLabel* value_;
    std::function<void(qint64)> stored_;
};

class OptionsSectionView : public FormSection {
    Q_OBJECT
public:
    explicit OptionsSectionView(PrinterPageController& page, QWidget* parent = nullptr);

    CardToggleRow* usePrinterSettingsToggle() const { return usePrinterSettings_; }
    CardToggleRow* ribbonToggle() const { return ribbon_; }
    SettingSlider* darknessSlider() const { return darkness_; }
    SettingSlider* speedSlider() const { return speed_; }
    PickerRow* orientationRow() const { return orientation_; }
    PrintOffsetRow* offsetAcrossRow() const { return offsetAcross_; }
    PrintOffsetRow* offsetAlongRow() const { return offsetAlong_; }

protected:
    void update() override;

private:
    CardToggleRow* usePrinterSettings_;
    CardToggleRow* ribbon_;
    SettingSlider* darkness_;
    SettingSlider* speed_;
    PickerRow* orientation_;
    PrintOffsetRow* offsetAcross_;
    PrintOffsetRow* offsetAlong_;
};

} // namespace brevanto::utility
