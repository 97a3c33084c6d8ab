#pragma once
// The main window's content: the printers of the app's store. For now a plain
// list of their names, kept in step with the store; it also lets the rest of
// the app open the settings window once it is shown.
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;

namespace brevanto::utility {

class ModelContext;

class ContentView : public QWidget {
    Q_OBJECT
public:
    // `openSettings` opens the settings window.
    ContentView(ModelContext& context, std::function<void()> openSettings, QWidget* parent = nullptr);

    QListWidget* printerList() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleReload();
    void reload();

    ModelContext& context_;
    std::function<void()> openSettings_;
    QListWidget* list_;
    bool reloadPending_ = false;
};

} // namespace brevanto::utility
