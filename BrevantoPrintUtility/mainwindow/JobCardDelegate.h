#pragma once
// Draws one job of the jobs list as its card: the state badge, the name
// (shortened in the middle), the printer and time, the reason line in the
// state colour, the server's message (not for completed jobs), the action
// issues, and at the trailing edge the state capsule above the buttons.
// A card narrower than that leaves room for puts its buttons under the
// texts; narrower still, the capsule goes under the name, which takes two
// lines, and the texts wrap rather than lose their ends.
// The buttons are real buttons: the view keeps a JobCardButtons editor open
// on every row that has any (see JobsView), placed where the card leaves
// room for them.
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
#include <tuple>
#include <vector>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintUtility/mainwindow/JobPresentation.h"

class QPushButton;

namespace brevanto::utility {

class JobListModel;

// The buttons of one card; a click posts the button's command for the job.
class JobCardButtons : public QWidget {
    Q_OBJECT
public:
    using Post = std::function<void(server::JobHistoryStore::Command, const std::string& jobID)>;
    JobCardButtons(Post post, QWidget* parent = nullptr);

    void setRecord(const server::JobRecord& record);
    const std::vector<JobButton>& buttons() const { return shown_; }
    QPushButton* button(JobButton which) const;
    QSize sizeHint() const override;

    // The size `buttons` take in one row, or in as many as it takes to be
    // at most `width` wide.
    static QSize sizeFor(const std::vector<JobButton>& buttons, int width = std::numeric_limits<int>::max());
    // Where each of them stands then, in their order.
    static std::vector<QRect> placesFor(const std::vector<JobButton>& buttons, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Post post_;
    std::string jobID_;
    std::vector<JobButton> shown_;
    std::vector<QPushButton*> all_;
};

class JobCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    JobCardDelegate(const JobListModel& model, JobCardButtons::Post post, QObject* parent = nullptr);
    ~JobCardDelegate() override;

    struct Geometry {
        QRect card;
        QRect badge;
        QRect text;    // the text column
        QRect capsule;
        QRect buttons; // empty when the job has none
        std::vector<QRect> lines; // each line of the text column, in order
        int height = 0;
    };
    // The card of the model's row in a cell of the list.
    Geometry geometry(int row, const QRect& cell) const;
    // The texts the card of the model's row draws at a cell's width, line by
    // line, as shortened and wrapped.
    QStringList lines(int row, int width) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    static constexpr int inset = 12;
    static constexpr int badgeSize = 38;
    static constexpr int columnGap = 12;
    // The least width a card is set out at: its badge and a sliver of text.
    static constexpr int leastWidth() { return 2 * inset + badgeSize + columnGap + 1; }

    struct TextLine;

private:
    // A card's geometry at a width (at the origin) and its lines, kept until
    // its record or the width changes: a poll that changes nothing, or
    // scrolling, lays out nothing again.
    struct Layout;
    // The texts of one job measured at one width, each beside the text it
    // was measured from: a job's new revision measures again only the texts
    // that changed (a poll changes a job's state or message, never its name).
    struct Measured;
    struct RowCache;
    const Layout& layoutFor(int row, int width) const;
    static Geometry placed(Geometry geometry, const QPoint& at);
    std::vector<TextLine> textLines(const server::JobRecord& record, int width, bool stacked, Measured& measured) const;
    Geometry computeGeometry(const server::JobRecord& record, int width, Measured& measured,
                             std::vector<TextLine>& lines) const;
    QSize capsuleSizeOf(const JobStateLook& look) const;
    // The width of the capsule of the state with the longest title.
    int widestCapsule() const;
    // The card's surface drawn once for its size, colours and pixel ratio:
    // stroking the rounded outline costs more than the rest of a card.
    const QPixmap& surfaceOf(const QSize& size, const QPalette& palette, qreal devicePixelRatio) const;
    QSize buttonsSizeOf(const std::vector<JobButton>& buttons) const;

    const JobListModel& model_;
    // By job id.
    mutable std::unordered_map<std::string, std::unique_ptr<RowCache>> rows_;
    // In the view's language, which is fixed for the delegate's life (a new
    // language builds the window afresh): by state title and by button set.
    mutable std::map<std::string_view, QSize> capsuleSizes_;
    mutable int widestCapsule_ = -1;
    mutable std::map<std::vector<JobButton>, QSize> buttonSizes_;
    mutable std::map<std::tuple<int, int, QRgb, QRgb, qreal>, QPixmap> surfaces_;
    JobCardButtons::Post post_;
};

} // namespace brevanto::utility
