/*
 * Builds the app's windows on demand, keeps them, and decides what closing one of them means.
 * window() looks in windows_ and, on a miss, has make() build the window before the shared
 * commands, the close filter and the title are added. The filter then sees each Close event and
 * holds back the last visible window while the delegate is asked to quit. Once the delegate
 * requests termination, terminating_ stays set and closes pass through.
 */
#include "BrevantoPrintUtility/app/program/Scenes.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/BrevantoPrintUtilityApp.h"
#include "BrevantoPrintUtility/app/HelpRouter.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/settings/AboutWindow.h"
#include "BrevantoPrintUtility/settings/HelpWindow.h"
#include "BrevantoPrintUtility/settings/SettingsRootView.h"
#include "shared-model/Edition.h"

namespace brevanto::utility {

namespace {

// The translated title of each window but the main one, which is the app's
// name in every language.
QString windowTitle(const QString& id) {
    const std::string name(model::Edition::displayName);
    if (id == Scenes::about) return localised("About %@", name);
    if (id == Scenes::help) return localised("%@ Help", name);
    if (id == Scenes::settings) return localised("Settings");
    return QString::fromStdString(name);
}

// A plain window around a localised root.
QWidget* frameWindow(const QString& id, LocalisedRoot* root) {
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setObjectName(QStringLiteral("window.") + id);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    return w;
}

} // namespace

Scenes::Scenes(AppDelegate& delegate, QString configurationDirectory, LocalisedRoot::ContentFactory mainContent,
               QObject* parent)
    : QObject(parent),
      delegate_(delegate),
      mainContent_(std::move(mainContent)),
      commands_(new HelpCommands(delegate, [this](const QString& id) { openWindow(id); },
                                 std::move(configurationDirectory), this)) {
    // Queued, so the titles change from the event loop, after the slots this signal calls directly
    // have returned.
    connect(&LanguageSetting::shared(), &LanguageSetting::languageChanged, this,
            [this] { QMetaObject::invokeMethod(this, &Scenes::retitle, Qt::QueuedConnection); });
    // Without this flag the last window would refuse a close that follows the request and ask the
    // quit check again.
    connect(&delegate_, &AppDelegate::terminateRequested, this, [this] { terminating_ = true; });
}

Scenes::~Scenes() {
    // The windows have no parent to delete them. One already gone reads as null through its
    // QPointer, and deleting null does nothing.
    for (auto& [id, w] : windows_) delete w.data();
}

QWidget* Scenes::existing(const QString& id) const {
    auto it = windows_.find(id);
    // Null both for a window not made yet and for one deleted since, so window() makes either
    // afresh.
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget* Scenes::window(const QString& id) {
    if (QWidget* w = existing(id)) return w;
    QWidget* w = make(id);
    if (!w) return nullptr;
    commands_->attach(w);
    if (id != utility) commands_->addCloseAction(w);
    w->installEventFilter(this);
    // Entered before retitle(), which titles only what windows_ holds; an entry left by a deleted
    // window is replaced.
    windows_[id] = w;
    retitle();
    return w;
}

QWidget* Scenes::make(const QString& id) {
    if (id == utility) {
        auto* main = new QMainWindow;
        main->setObjectName(QStringLiteral("window.utility"));
        auto* root = new LocalisedRoot(mainContent_);
        main->setCentralWidget(root);
        commands_->populate(main->menuBar());
        // 900 × 560 where the screen has the room; the contents scroll below that.
        fitToScreen(main, main->minimumSizeHint().expandedTo(QSize(900, 560)), QSize(900, 560));
        return main;
    }
    if (id == about) {
        QWidget* w = frameWindow(id, new LocalisedRoot([] { return new AboutWindow; }));
        // The layout holds the window at its size hint, so fitToScreen is given no size and the
        // window follows its content when that is rebuilt.
        w->layout()->setSizeConstraint(QLayout::SetFixedSize);
        fitToScreen(w, QSize(), QSize(), true);
        // A fixed size: no maximise button.
        w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint);
        return w;
    }
    if (id == help) {
        QWidget* w = frameWindow(id, new LocalisedRoot([this] {
            return new HelpWindow(HelpRouter::shared(), QString(), [this] { return commands_->shortcutActions(); });
        }));
        fitToScreen(w, QSize(820, 560), QSize(0, 0));
        return w;
    }
    if (id == settings) {
        // One size, 640 × 480 where the screen has the room and the screen's
        // free area where it has less: each tab scrolls within it.
        QWidget* w = frameWindow(id, new LocalisedRoot([] { return new SettingsRootView(SettingsRouter::shared()); }));
        fitToScreen(w, QSize(640, 480), QSize(), true);
        return w;
    }
    return nullptr;
}

void Scenes::openWindow(const QString& id) {
    QWidget* w = window(id);
    if (!w) return;
    w->show();
    w->raise();
    w->activateWindow();
}

void Scenes::retitle() {
    for (auto& [id, w] : windows_) {
        if (!w) continue;
        w->setWindowTitle(windowTitle(id));
    }
}

bool Scenes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close || terminating_) return QObject::eventFilter(watched, event);
    auto* closing = qobject_cast<QWidget*>(watched);
    // The closing window still counts as visible here, so it is skipped. With the main window and
    // help open, closing help finds the main window and returns false, which lets the close go on;
    // closing the main window next finds none and falls through to the quit check. A minimised
    // window counts as visible too.
    for (auto& [id, w] : windows_)
        if (w && w != closing && w->isVisible()) return false;
    // The last window: the app quits only once the quit check agrees.
    event->ignore();
    delegate_.requestQuit(closing);
    return true;
}

} // namespace brevanto::utility
