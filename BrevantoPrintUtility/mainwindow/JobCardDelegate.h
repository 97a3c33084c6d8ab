#pragma once
// Draws one job of the jobs list as its card: the state badge, the name
// (shortened in the middle), the printer and time, the reason line in the
// state colour, the server's message (not for completed jobs), the action
// issues, and at the trailing edge the state capsule above the buttons.
// The buttons are real buttons: the view keeps a JobCardButtons editor open
// on every row that has any (see JobsView), placed where the card leaves
// room for them.
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>
#include <string>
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

    // The size the buttons of `record` take.
    static QSize sizeFor(const std::vector<JobButton>& buttons);

private:
    Post post_;
    std::string jobID_;
    std::vector<JobButton> shown_;
    std::vector<QPushButton*> all_;
};

class JobCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    JobCardDelegate(const JobListModel& model, JobCardButtons::Post post, QObject* parent = nullptr);

    struct Geometry {
        QRect card;
        QRect badge;
        QRect text;    // the text column
        QRect capsule;
        QRect buttons; // empty when the job has none
        int height = 0;
    };
    // The card of the model's row in a cell of the list.
    Geometry geometry(int row, const QRect& cell) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    static constexpr int inset = 12;
    static constexpr int badgeSize = 38;

    struct TextLine;

private:
    // A card's geometry at a width (at the origin) and its lines, kept until
    // its record or the width changes: a poll that changes nothing, or
    // scrolling, lays out nothing again.
    struct Layout;
    const Layout& layoutFor(int row, int width) const;
    std::vector<TextLine> textLines(const server::JobRecord& record, int width) const;
    Geometry computeGeometry(const server::JobRecord& record, int width, std::vector<TextLine>& lines) const;

    const JobListModel& model_;
    // By the row's revision and the width.
    mutable std::unordered_map<quint64, std::shared_ptr<Layout>> layouts_;
    JobCardButtons::Post post_;
};

} // namespace brevanto::utility
