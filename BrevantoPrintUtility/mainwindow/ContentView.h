#pragma once
// The main window's content. With printers in the store: a sidebar listing
// them (icon, name, status dot) over a bar with the Jobs button (and its
// count of waiting and failed jobs), Settings and Add a Printer, beside a
// detail pane of the server banner above the jobs view, the selected
// printer's settings page, or "Select a Printer". Without printers: the
// first-run panel. It asks to save or discard a printer's unapplied
// changes before switching away from it, opens the setup assistant, answers
// the router's requests, and starts the server poll and the availability
// watchers when its list is first shown.
//
// The settings page and the setup assistant belong to areas built after
// this one: the program hands in factories for them. Without a page factory
// a selected printer shows the placeholder; without an assistant the
// requests to open it are dropped.
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "BrevantoPrintUtility/mainwindow/MainWindowController.h"
#include "BrevantoPrintUtility/services/devices/PrinterDevice.h"

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace brevanto::utility {

class JobsView;
class ModelContext;
class PrinterAvailability;
class PrinterListModel;
class PrinterSettings;
class ServerBanner;
class ServerHealth;

class ContentView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        // Opens the app's settings window.
        std::function<void()> openSettings;
        // The settings page of a printer; `onRemoved` after it deleted or
        // discarded its printer.
        std::function<QWidget*(PrinterSettings& printer, PrinterAvailability& availability,
                               std::function<void()> onRemoved)>
            makePrinterPage;
        // The setup assistant as a sheet, which closes itself before it calls
        // onCreate (with a printer in no context) or onBlank.
        std::function<QDialog*(QWidget* parent, std::function<void(PrinterSettings*)> onCreate,
                               std::function<void()> onBlank)>
            makeSetupAssistant;
        // The shared monitor when null.
        ServerHealth* health = nullptr;
        // The window's own watcher (system USB and Avahi) when null.
        PrinterAvailability* availability = nullptr;
        MainWindowController::Environment controller;
    };

    ContentView(ModelContext& context, Environment environment, QWidget* parent = nullptr);
    ~ContentView() override;

    MainWindowController& controller() const { return *controller_; }
    PrinterListModel& printers() const { return *printers_; }
    QListView* printerList() const { return list_; }
    bool showsFirstRun() const;
    // "jobs", "printer", "placeholder".
    QString detailShown() const;
    QWidget* detailPage() const { return page_; }
    JobsView* jobsView() const { return jobs_; }
    ServerBanner* banner() const { return banner_; }
    QToolButton* jobsButton() const { return jobsButton_; }
    QLabel* jobsBadge() const { return jobsBadge_; }
    QMessageBox* switchPrompt() const { return prompt_; }
    QDialog* setupSheet() const { return setupSheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeSidebar();
    QWidget* makeDetail();
    QWidget* makeFirstRun();
    void updateFace();
    void updateDetail();
    void updateSelectionInList();
    void updateJobsBadge();
    void presentSwitchPrompt(bool show);
    void presentSetup(bool show);
    void startServicesOnce();
    // The list's network printers are checked while the window shows them:
    // all of them as it appears, then the rows that come, go and change.
    void watchListedPrinters();
    void watchInsertedRows(int first, int last);
    void unwatchRemovedRows(int first, int last);
    void moveWatchedRows(int first, int last, int to);
    void rewatchChangedRows(int first, int last);
    std::vector<PrinterDevice> listedDevices(int first, int last) const;

    ModelContext& context_;
    Environment env_;
    ServerHealth& health_;
    std::unique_ptr<PrinterAvailability> ownAvailability_;
    PrinterAvailability& availability_;
    MainWindowController* controller_;
    PrinterListModel* printers_;
    QStackedWidget* faces_;
    QListView* list_ = nullptr;
    QToolButton* jobsButton_ = nullptr;
    QLabel* jobsBadge_ = nullptr;
    ServerBanner* banner_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    JobsView* jobs_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QWidget* pageHost_ = nullptr;
    QPointer<QWidget> page_;
    QPointer<PrinterSettings> pagePrinter_;
    QPointer<QMessageBox> prompt_;
    QPointer<QDialog> setupSheet_;
    bool servicesStarted_ = false;
    // While shown: the device of each row as last handed to the checks, so
    // that a row that goes or moves to another address takes back its own.
    bool watching_ = false;
    std::vector<PrinterDevice> watchedDevices_;
    bool syncingSelection_ = false;
};

} // namespace brevanto::utility
