#pragma once
// The jobs page: the header with "Clear Finished", three tiles counting
// printing, waiting (waiting and held) and failed jobs, and one card per job
// of the server's history, newest first; "No Jobs Yet" when there is none.
// It follows ServerHealth's records (read off the main thread every 2 s)
// and updates the cards row by row. The cards post retry, cancel and
// reprint markers; the page itself only clears finished jobs.
#include <QPersistentModelIndex>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BrevantoPrintServer/history/JobHistoryStore.h"

class QBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace brevanto::utility {

class CardSurface;
class JobCardDelegate;
class JobListModel;
class PanelHeader;
class ServerHealth;

class JobsView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        // Drops the marker, true when it was written; the shared history
        // store's when empty (an id that cannot name a file is refused and
        // logged). When it fails the page says so under its header.
        std::function<bool(server::JobHistoryStore::Command, const std::string& jobID)> postCommand;
        // "Clear Finished" on the history; the shared store's when empty.
        std::function<void()> clearFinished;
    };

    explicit JobsView(ServerHealth& health, Environment environment = {}, QWidget* parent = nullptr);

    JobListModel& model() const { return *model_; }
    QListView* list() const { return list_; }
    QPushButton* clearButton() const { return clear_; }
    // The count shown by a tile: "printingTile", "waitingTile" or "failedTile".
    QString tileCount(const QString& tileName) const;
    bool showsEmptyCard() const;

    // Posts a command the way the store's postCommand does, after refusing
    // (and logging) an id that is empty, "." or "..", or holds "/" or NUL;
    // false (logged with the reason) when the marker was not written.
    static bool postToSharedStore(server::JobHistoryStore::Command command, const std::string& jobID);
    // The line telling that a request could not be written; hidden while
    // the last one was.
    QLabel* commandNotice() const { return commandNotice_; }

    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // The rows on screen, with one more at each end; empty before the list
    // was laid out.
    std::pair<int, int> rowsInView() const;
    // Opens the buttons of the rows in view that have any, and closes all
    // others.
    void syncEditors();
    void clearFinished();
    // The least width of the heading beside "Clear Finished".
    int headerLeastWidth() const;

    ServerHealth& health_;
    Environment env_;
    JobListModel* model_;
    JobCardDelegate* delegate_;
    QPushButton* clear_;
    PanelHeader* header_;
    QBoxLayout* headerRow_;
    QLabel* commandNotice_;
    QStackedWidget* body_;
    QWidget* listPage_;
    CardSurface* emptyCard_;
    QListView* list_;
    QLabel* counts_[3];
    std::vector<QPersistentModelIndex> openEditors_;
    bool syncing_ = false;
};

} // namespace brevanto::utility
