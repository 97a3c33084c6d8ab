/*
 * Shows the help topics as a list with a search field on one side and the chosen topic on the
 * other. Two things drive it, the search text held here and the topic held by HelpRouter, and a
 * change of either runs refresh(), which filters again, rebuilds the list and lets showDetail()
 * build a new page. A click in the list does not change the page directly: it sets the router's
 * topic, and the router's signal brings the refresh.
 */
#include "BrevantoPrintUtility/settings/HelpWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/HelpRouter.h"
#include "BrevantoPrintUtility/settings/HelpTopics.h"
#include "BrevantoPrintUtility/settings/SettingsWidgets.h"

namespace brevanto::utility {

HelpWindow::HelpWindow(HelpRouter& router, QString searchText, ShortcutSource shortcuts, QWidget* parent)
    : QWidget(parent), router_(router), shortcuts_(std::move(shortcuts)), query_(std::move(searchText)) {
    setObjectName(QStringLiteral("helpWindow"));
    // Small enough for a 1024 × 700 screen at 200 %: the topics and the
    // text scroll by themselves, where a larger least size would put the
    // whole window in a scroll area and its lines past the screen's edge.
    setMinimumSize(440, 300);

    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("helpSidebar"));
    sidebar->setMinimumWidth(160);
    sidebar->setMaximumWidth(300);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(8, 8, 8, 8);
    // Filled with the starting query before textChanged is connected, so this sets off no refresh
    // while the other widgets do not exist yet.
    search_ = new QLineEdit(query_);
    search_->setObjectName(QStringLiteral("helpSearchField"));
    search_->setPlaceholderText(localised("Search help"));
    search_->setAccessibleName(localised("Search help"));
    search_->setClearButtonEnabled(true);
    side->addWidget(search_);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("helpTopicList"));
    list_->setAccessibleName(localised("Topics"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    side->addWidget(list_, 1);
    noMatches_ = plainLabel(localised("No topics match."), QStringLiteral("helpNoMatches"));
    setSecondary(noMatches_);
    noMatches_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    side->addWidget(noMatches_, 1);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("helpDetail"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("helpSplit"));
    split->addWidget(sidebar);
    split->addWidget(scroll_);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    // 230 and 590 add up to 820, the width in sizeHint(). The stretch factor above gives extra
    // width to the text rather than to the list.
    split->setSizes({230, 590});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(search_, &QLineEdit::textChanged, this, &HelpWindow::setSearchText);
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // A cleared selection changes nothing.
        if (updating_ || !item) return;
        // The id is copied out of the item before the call, because a refresh that follows from it
        // clears the list and deletes the item.
        router_.setTopic(item->data(Qt::UserRole).toString());
    });
    connect(&router_, &HelpRouter::topicChanged, this, &HelpWindow::refresh);
    // Needs the list, the label and the scroll area, so it comes last. It shows the first page
    // without waiting for a signal.
    refresh();
}

// Calling an empty std::function would throw, so a window without a source gets an empty list.
QList<QAction*> HelpWindow::shortcutActions() const { return shortcuts_ ? shortcuts_() : QList<QAction*>(); }

// Reached both from typing and from code. query_ is set before the field, so the textChanged that
// setText() sends comes back here, finds the text equal and returns; the list is then refreshed
// once and not twice. When the user types, the field already holds the text and is left alone.
void HelpWindow::setSearchText(const QString& text) {
    if (text == query_) return;
    query_ = text;
    if (search_->text() != text) search_->setText(text);
    refresh();
}

// When the search hides the routed topic, the first result is shown but the router keeps its
// topic, so clearing the search brings that topic back.
void HelpWindow::refresh() {
    const auto results = filterHelpTopics(query_, shortcutActions());
    const int selected = selectedTopicIndex(results, router_.topic());
    // clear() and setCurrentRow() change the current item. Without this flag the handler would
    // take that for a click and overwrite the router's topic during the rebuild.
    updating_ = true;
    list_->clear();
    for (const auto& t : results) {
        auto* item = new QListWidgetItem(t.title, list_);
        item->setData(Qt::UserRole, t.id);
    }
    if (selected >= 0) list_->setCurrentRow(selected);
    updating_ = false;
    // List and message have the same stretch and take turns in the same place, so just one of them
    // is visible.
    list_->setVisible(!results.empty());
    noMatches_->setVisible(results.empty());
    // Set before showDetail(), which finds its topic by this id. With no results it is empty,
    // matches no topic and leaves the page blank.
    shown_ = selected >= 0 ? results[selected].id : QString();
    showDetail();
}

// Builds a whole new page each time, so the text and the shortcut table follow the current
// language and actions, and reading starts from a fresh page.
void HelpWindow::showDetail() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("helpPage"));
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(560);
    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(12);
    // As wide as the pane allows up to 560, at the leading edge.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addWidget(column, 1);
    outer->addStretch(0);

    // Selectable with the keys too: each piece of text is then a stop for
    // Tab that a screen reader reads, and the text scrolls to the one Tab
    // reaches, where a keyboard alone could not move down the topic.
    auto readable = [](QLabel* label) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setFocusPolicy(Qt::StrongFocus); // the flags alone give click focus
    };
    const auto topics = filterHelpTopics(query_, shortcutActions());
    for (const auto& t : topics) {
        if (t.id != shown_) continue;
        auto* title = plainLabel(t.title, QStringLiteral("helpTopicTitle"));
        title->setFont(titleFont());
        readable(title);
        blocks->addWidget(title);
        blocks->addSpacing(4);
        // This topic has no paragraphs; its rows are made from the actions as they are now.
        if (t.id == HelpRouter::shortcutsTopic) {
            for (const auto& group : shortcutGroups(shortcutActions())) {
                auto* g = new QWidget;
                g->setObjectName(QStringLiteral("shortcutGroup"));
                auto* rows = new QVBoxLayout(g);
                // The layout already puts 12 between blocks, so the margin adds the missing 2 to
                // make 14 below each group. Taking it from spacing() keeps the 14 if that value
                // changes, as long as it is not above 14.
                rows->setContentsMargins(0, 0, 0, 14 - blocks->spacing());
                rows->setSpacing(4);
                auto* heading = plainLabel(group.title, QStringLiteral("shortcutGroupTitle"));
                heading->setFont(headlineFont());
                rows->addWidget(heading);
                for (const auto& item : group.items) {
                    auto* row = new QHBoxLayout;
                    auto* name = plainLabel(item.title, QStringLiteral("shortcutTitle"));
                    readable(name);
                    // Keys are copied into notes and messages as much as the
                    // names are.
                    auto* keys = plainLabel(item.keys, QStringLiteral("shortcutKeys"));
                    readable(keys);
                    setSecondary(keys);
                    row->addWidget(name, 0, Qt::AlignVCenter);
                    row->addStretch(1);
                    row->addWidget(keys, 0, Qt::AlignVCenter);
                    rows->addLayout(row);
                }
                blocks->addWidget(g);
            }
        } else {
            for (const auto& p : t.paragraphs) {
                auto* text = plainLabel(p, QStringLiteral("helpParagraph"));
                text->setWordWrap(true);
                readable(text);
                blocks->addWidget(text);
            }
        }
    }
    blocks->addStretch(1);
    // The page has its layout by now, which QScrollArea asks for before setWidget(). A widget
    // given to a scroll area that is already visible stays hidden until show() is called, as
    // happens on each refresh after the first. detail_ is replaced straight after, since the page
    // it pointed to is gone.
    scroll_->setWidget(page); // deletes the page shown before
    page->show();
    detail_ = page;
}

} // namespace brevanto::utility
