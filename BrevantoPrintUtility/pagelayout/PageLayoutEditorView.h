#pragma once
// The page layout editor: the Page, Label and Grid settings, the page
// diagram in a zoomable area, the summary and the does-not-fit warning, the
// "Position and options" block and the preview strip. It edits the layout of
// its PageLayoutController, which the embedder owns; its own state (zoom,
// details, page controls) starts fresh with every editor.
//   auto* layout = new PageLayoutController(this);
//   layout->setLabelSize(101.6, 152.4);
//   layout->setMoveLabel(PageLayoutController::moveByMargins(layout));
//   auto* editor = new PageLayoutEditorView(layout);
#include <QWidget>

class QAbstractButton;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QToolButton;

namespace brevanto::utility {

class CaptionLabel;
class ExtractionPreviewStrip;
class InspectorCell;
class InspectorDecimal;
class InspectorNumber;
class PageDiagramWidget;
class PageLayoutController;

class PageLayoutEditorView : public QWidget {
    Q_OBJECT
public:
    explicit PageLayoutEditorView(PageLayoutController* layout, QWidget* parent = nullptr);

    PageLayoutController* layout() const { return layout_; }

    // 1 to 5; 1 fits the page into the area.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    bool detailsShown() const { return showDetails_; }
    void setDetailsShown(bool shown);
    // The page-size controls show although a PDF gave the page size.
    bool changingPage() const { return changePage_; }
    void setChangingPage(bool changing);

    PageDiagramWidget* diagram() const { return diagram_; }
    ExtractionPreviewStrip* strip() const { return strip_; }
    QWidget* pdfCard() const { return pdfCard_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* warningLabel() const { return warning_; }
    QPushButton* fitButton() const { return fit_; }
    QWidget* gridSection() const { return gridSection_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildPageSection(QWidget* section);
    void buildLabelSection(QWidget* section);
    void buildGridSection(QWidget* section);
    QWidget* buildDiagramArea();
    QWidget* buildDetails();
    void refresh();
    void layoutDiagram();
    void wireDiagram();

    PageLayoutController* layout_;
    double zoom_ = 1;
    bool showDetails_ = false;
    bool changePage_ = false;
    bool diagramWired_ = false;
    bool wiredMove_ = false;
    bool wiredGaps_ = false;

    QWidget* pdfCard_ = nullptr;
    QLabel* pdfLine_ = nullptr;
    QWidget* pageControls_ = nullptr;
    QComboBox* preset_ = nullptr;
    QToolButton* portrait_ = nullptr;
    QToolButton* landscape_ = nullptr;
    InspectorCell* widthCell_ = nullptr;
    InspectorCell* heightCell_ = nullptr;
    InspectorDecimal* customW_ = nullptr;
    InspectorDecimal* customH_ = nullptr;
    QPushButton* usePDFSize_ = nullptr;
    QLabel* rotation_ = nullptr;
    InspectorNumber* scale_ = nullptr;
    QSpinBox* scaleStepper_ = nullptr;
    QWidget* gridSection_ = nullptr;
    QLabel* acrossValue_ = nullptr;
    QLabel* downValue_ = nullptr;
    QSpinBox* acrossStepper_ = nullptr;
    QSpinBox* downStepper_ = nullptr;
    InspectorCell* gapHCell_ = nullptr;
    InspectorCell* gapVCell_ = nullptr;
    InspectorDecimal* gapH_ = nullptr;
    InspectorDecimal* gapV_ = nullptr;

    QWidget* diagramArea_ = nullptr;
    QScrollArea* diagramScroll_ = nullptr;
    QWidget* diagramFrame_ = nullptr;
    PageDiagramWidget* diagram_ = nullptr;
    QWidget* zoomControls_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QPushButton* fit_ = nullptr;
    QLabel* dragHint_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* warning_ = nullptr;

    QAbstractButton* disclosure_ = nullptr;
    QWidget* details_ = nullptr;
    CaptionLabel* positionCaption_ = nullptr;
    QLabel* leftTitle_ = nullptr;
    QLabel* topTitle_ = nullptr;
    QLabel* positionNote_ = nullptr;
    InspectorDecimal* marginLeft_ = nullptr;
    InspectorDecimal* marginTop_ = nullptr;
    InspectorDecimal* crop_[4] = {};
    QPushButton* resetCrop_ = nullptr;
    ExtractionPreviewStrip* strip_ = nullptr;
};

} // namespace brevanto::utility
