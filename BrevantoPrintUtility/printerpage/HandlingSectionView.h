#pragma once
// The Handling section: how the printer finds the label's edge, what
// happens to a printed label (tear off, peel off, rewind, cut, applicator;
// only what the model's hardware has), when the cutter cuts, how far to feed,
// backfeed and the pause between labels, each as the command set's
// capabilities allow. Everything rests while the printer's own settings are
// used.
#include "BrevantoPrintUtility/printerpage/FormSection.h"

namespace brevanto::utility {

class CardToggleRow;
class IntegerField;
class PickerRow;

class HandlingSectionView : public FormSection {
    Q_OBJECT
public:
    explicit HandlingSectionView(PrinterPageController& page, QWidget* parent = nullptr);

    PickerRow* mediaSensingRow() const { return media_; }
    PickerRow* operationModeRow() const { return mode_; }
    PickerRow* cutterRow() const { return cutter_; }
    IntegerField* cutIntervalField() const { return interval_; }
    IntegerField* feedField() const { return feed_; }
    PickerRow* backfeedRow() const { return backfeed_; }
    CardToggleRow* pauseToggle() const { return pause_; }

protected:
    void update() override;

private:
    PickerRow* media_;
    PickerRow* mode_;
    PickerRow* cutter_;
    IntegerField* interval_;
    IntegerField* feed_;
    PickerRow* backfeed_;
    CardToggleRow* pause_;
};

} // namespace brevanto::utility
