#pragma once
// The Image section: how pages become printer dots. For a one-colour
// command set the dithering method and the barcode threshold (automatic or
// set by hand); for ESC/Label and ESC/P Colour the colour-profile and
// colour-quality rows instead; for every command set Mirror and Invert where
// it supports them. The colour row groups are made when they come on screen
// and let go when they leave it, so their own state starts afresh each time.
#include "BrevantoPrintUtility/printerpage/FormSection.h"

class QLabel;

namespace brevanto::utility {

class CardToggleRow;
class ColourProfileRows;
class ColourQualityRows;
class OptionPopup;
class SettingSlider;

class ImageSectionView : public FormSection {
    Q_OBJECT
public:
    explicit ImageSectionView(PrinterPageController& page, QWidget* parent = nullptr);

    QLabel* subtitle() const { return subtitle_; }
    OptionPopup* ditheringPicker() const { return dithering_; }
    CardToggleRow* automaticThresholdRow() const { return autoThreshold_; }
    SettingSlider* thresholdSlider() const { return threshold_; }
    CardToggleRow* mirrorRow() const { return mirror_; }
    CardToggleRow* invertRow() const { return invert_; }
    // Null while the rows are not on screen.
    ColourProfileRows* colourProfileRows() const { return profileRows_; }
    ColourQualityRows* colourQualityRows() const { return qualityRows_; }

protected:
    void update() override;

private:
    QLabel* subtitle_;
    QWidget* profileHolder_;
    QWidget* qualityHolder_;
    ColourProfileRows* profileRows_ = nullptr;
    ColourQualityRows* qualityRows_ = nullptr;
    OptionPopup* dithering_;
    CardToggleRow* autoThreshold_;
    SettingSlider* threshold_;
    CardToggleRow* mirror_;
    CardToggleRow* invert_;
};

} // namespace brevanto::utility
