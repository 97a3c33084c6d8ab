#pragma once
// The state and operations of the extraction assistant, the sheet that makes
// a new extraction group for a printer or changes a stored one: the label
// size chosen by its picker text, the group name and naming mode, the page
// layout (edited through `page()`), the note about the last PDF opened, and
// Save and Cancel. It stores nothing: the finished group goes to `onCreate`
// after the sheet was asked to close.
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "BrevantoPrintUtility/pagelayout/LabelPDFIntake.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"
#include "shared-model/ExtractionGroupConfig.h"
#include "shared-model/LabelSizeConfig.h"

namespace brevanto::utility {

class ExtractionAssistantController : public QObject {
    Q_OBJECT
public:
    // The page picture with the printer's before-print actions applied, at
    // the page's size in points; none keeps the plain picture.
    using BeforeActionsPreview = std::function<std::optional<QImage>(const QImage& page, QSizeF points)>;

    struct Inputs {
        std::vector<model::LabelSizeConfig> sizes;
        std::optional<model::ExtractionGroupConfig> existing;
        QString printerName;
        // Whether any of the printer's actions runs before printing, and
        // what draws them; without both the page shows as it is.
        bool hasBeforeActions = false;
        BeforeActionsPreview beforeActionsPreview;
        std::function<void(model::ExtractionGroupConfig)> onCreate;
    };

    explicit ExtractionAssistantController(Inputs inputs, QObject* parent = nullptr);

    bool isEditing() const { return inputs_.existing.has_value(); }
    QString title() const;
    QString saveTitle() const;

    std::vector<model::LabelSizeConfig> offeredSizes() const;
    QStringList sizeOptions() const;
    const QString& sizeTitle() const { return sizeTitle_; }
    void setSizeTitle(const QString& title);
    model::LabelSizeConfig selectedSize() const;

    PageLayoutController* page() { return &page_; }
    const QString& name() const { return name_; }
    void setName(const QString& name);
    const QString& nameMode() const { return nameMode_; }
    void setNameMode(const QString& mode);
    QString suggestedName() const;
    QString installedName() const;
    const std::optional<QString>& pageDropNote() const { return pageDropNote_; }
    bool dropTargeted() const { return dropTargeted_; }
    void setDropTargeted(bool targeted);
    bool irregular() const { return irregular_; }

    // When the sheet comes on screen; again later it changes nothing.
    void prepare();
    void selectPageKind(PageLayoutModel::Layout kind);
    // Reads the PDF's first page on a worker and applies what it found.
    void loadPDF(const QString& path);
    void applyPageAnalysis(const PDFPageAnalysis& analysis);
    void save();
    void cancel();
    // Save was pressed (the group went to onCreate).
    bool saved() const { return saved_; }

Q_SIGNALS:
    void stateChanged();
    void closeRequested();
    // A PDF was read and applied (or could not be read).
    void pdfLoaded();

private:
    void sizeChanged();
    void updateLabelSize();

    Inputs inputs_;
    PageLayoutController page_;
    QString sizeTitle_;
    QString name_;
    QString nameMode_ = QStringLiteral("append");
    std::optional<QString> pageDropNote_;
    bool dropTargeted_ = false;
    bool irregular_ = false;
    bool finished_ = false;
    bool saved_ = false;
};

} // namespace brevanto::utility
