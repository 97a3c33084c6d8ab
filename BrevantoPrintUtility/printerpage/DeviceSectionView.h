#pragma once
// The Device section: make and model from the catalogue (only models the
// edition drives), the resolution with its custom row, the command set, and
// for one head of a twin-head unit which head it is. Make, model and command
// set go through the page's handlers, which adapt the printer's other
// settings to the model.
#include "BrevantoPrintUtility/printerpage/FormSection.h"

namespace brevanto::utility {

class CommandSetRow;
class IntegerField;
class PickerRow;

class DeviceSectionView : public FormSection {
    Q_OBJECT
public:
    explicit DeviceSectionView(PrinterPageController& page, QWidget* parent = nullptr);

    PickerRow* makeRow() const { return make_; }
    PickerRow* modelRow() const { return model_; }
    PickerRow* resolutionRow() const { return resolution_; }
    IntegerField* customX() const { return customX_; }
    IntegerField* customY() const { return customY_; }
    CommandSetRow* commandSetRow() const { return commandSet_; }
    PickerRow* printHeadRow() const { return head_; }

protected:
    void update() override;

private:
    PickerRow* make_;
    PickerRow* model_;
    PickerRow* resolution_;
    IntegerField* customX_;
    IntegerField* customY_;
    CommandSetRow* commandSet_;
    PickerRow* head_;
};

} // namespace brevanto::utility
