#pragma once
// The small capitalised caption that heads a group of settings:
//   new CaptionLabel(localised("Connection"));
// Caption size, bold, secondary colour, shown in capitals (the text itself
// keeps its case: text() and the accessible name are as given). Plain text.
#include <QLabel>

namespace brevanto::utility {

class CaptionLabel : public QLabel {
    Q_OBJECT
public:
    explicit CaptionLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setCaption(const QString& text);
};

} // namespace brevanto::utility
