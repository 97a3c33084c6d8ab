/*
 * Shows the controller's lists as up to three cards under the header: devices waiting for
 * approval, jobs that cannot be tied to a device, and approved devices. Showing and hiding the
 * view starts and stops the controller's refresh. Buttons and fields only call the controller,
 * whose signals then make rebuildHeld() or rebuildApproved() throw the old cards away and build
 * new ones. Row handlers therefore keep ids and copies rather than references into the lists, and
 * typed names survive a rebuild as the controller's drafts.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/settings/DevicesSettingsView.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/IconBadge.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/settings/DevicesController.h"
#include "BrevantoPrintUtility/settings/SettingsWidgets.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

QLabel* caption(const QString& t, const QString& objectName) {
    auto* label = plainLabel(t, objectName);
    setCaption(label);
    setSecondary(label);
    return label;
}

// The small form, at 85 percent of the font size, is for jobs listed under a pending device; the
// full size is for unidentified jobs.
QPushButton* discardButton(bool small) {
    auto* b = new QPushButton(localised("Discard"));
    b->setObjectName(QStringLiteral("discardButton"));
    b->setAccessibleName(b->text());
    b->setFlat(true);
    setForeground(b, ViewColour::red);
    if (small) {
        QFont f = b->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        b->setFont(f);
    }
    return b;
}

} // namespace

// Without a controller the view makes its own on the shared store. One passed in is taken over: it
// becomes a child of the view and is deleted with it.
DevicesSettingsView::DevicesSettingsView(DevicesController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller ? controller : new DevicesController(model::ConfigStore::shared(), this)) {
    setObjectName(QStringLiteral("devicesSettings"));
    if (controller) controller->setParent(this);
    column_ = scrollingColumn(this);
    auto* header = new PanelHeader(QStringLiteral("laptopcomputer.and.iphone"), localised("Devices"),
                                   localised("Approve the computers, iPhones and iPads that can print to your printers."));
    header->setObjectName(QStringLiteral("devicesHeader"));
    column_->addWidget(header);
    problem_ = problemLabel(QStringLiteral("documentProblemLabel"));
    column_->addWidget(problem_);
    // The stretch takes the spare height and keeps the cards at the top. Cards are later inserted
    // by index, ahead of the problem label and this stretch.
    column_->addStretch(1);
    connect(controller_, &DevicesController::heldJobsChanged, this, &DevicesSettingsView::rebuildHeld);
    connect(controller_, &DevicesController::allowedDevicesReset, this, &DevicesSettingsView::rebuildApproved);
    connect(controller_, &DevicesController::documentProblemChanged, this,
            [this] { showProblem(problem_, controller_->documentProblem()); });
    // Builds the first cards directly, because no signal has come yet. A controller made here has
    // empty lists until the view is shown and appear() reads them.
    rebuildHeld();
    rebuildApproved();
}

// Takes the pointer by reference so that the member itself becomes null; the rebuilds test these
// members to work out where a card goes.
void DevicesSettingsView::retire(CardGroup*& card) {
    // Its buttons may be what asked for the rebuild: deleted once they are done.
    if (!card) return;
    // Leaves the layout at once, so that indexes counted straight afterwards are right. The widget
    // lives on until the event loop runs again, and must be hidden meanwhile or it would be drawn
    // along with its successor.
    column_->removeWidget(card);
    card->hide();
    card->deleteLater();
    card = nullptr;
}

// Also runs when a minimised window is restored. That does no harm: appear() reads the lists again
// and restarts the timer.
void DevicesSettingsView::showEvent(QShowEvent* event) {
    controller_->appear();
    QWidget::showEvent(event);
}

void DevicesSettingsView::hideEvent(QHideEvent* event) {
    controller_->disappear();
    QWidget::hideEvent(event);
}

// Runs whenever the held jobs or the devices derived from them may have changed, which can be in
// the middle of typing. It notes the focused field, drops both cards, builds those that have
// content and gives the focus back at the end.
void DevicesSettingsView::rebuildHeld() {
    // A name being typed keeps its focus and cursor across a rebuild.
    QString focusedKey;
    int cursor = 0;
    // Only a field inside the pending card counts. A name being edited among the approved devices
    // keeps its focus by itself, since that card is not rebuilt here.
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()); field && pending_ && pending_->isAncestorOf(field)) {
        // The field is remembered by its device's draft key, not by its place, because devices may
        // have come or gone before it in the list.
        focusedKey = field->property("draftKey").toString();
        cursor = field->cursorPosition();
    }
    retire(pending_);
    retire(unidentified_);
    QLineEdit* refocus = nullptr;

    // Builds one job line for either card. The row has no parent until the caller adds it to a
    // layout or card.
    auto jobRow = [this](const model::HeldJob& job, bool small) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("heldJobRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(new SymbolLabel(QStringLiteral("doc"), 13, ViewColour::secondary), 0, Qt::AlignVCenter);
        // A job held without a name of its own reads in the interface
        // language.
        static const std::string unnamed = model::HeldJob{}.jobName;
        // The comparison is with the name of a default-constructed job, so the model's default is
        // not repeated here. Any other name goes through shownName().
        const QString name = job.jobName == unnamed ? localised("Print Job") : shownName(job.jobName);
        layout->addWidget(plainLabel(name, QStringLiteral("heldJobName")), 0, Qt::AlignVCenter);
        // Seconds since the epoch, turned into local time. Only the time of day is shown, without
        // a date.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(job.createdAt.time_since_epoch()).count());
        layout->addWidget(caption(locale().toString(when.time(), QLocale::ShortFormat), QStringLiteral("heldJobTime")), 0,
                          Qt::AlignVCenter);
        layout->addStretch(1);
        auto* discard = discardButton(small);
        // The id is copied because the job belongs to a list that is gone once the rebuild
        // returns.
        connect(discard, &QPushButton::clicked, this, [this, id = job.id] { controller_->discardHeldJob(id); });
        layout->addWidget(discard, 0, Qt::AlignVCenter);
        return row;
    };

    const auto pending = controller_->pendingDevices();
    if (!pending.empty()) {
        pending_ = new CardGroup(localised("Waiting for Approval"), QStringLiteral("hand.raised.fill"));
        pending_->setObjectName(QStringLiteral("pendingDevicesCard"));
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const PendingDevice& d = pending[i];
            auto* entry = new QWidget;
            entry->setObjectName(QStringLiteral("pendingDevice"));
            auto* rows = new QVBoxLayout(entry);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(8);
            auto* head = new QHBoxLayout;
            head->addWidget(new IconBadge(QStringLiteral("laptopcomputer.and.iphone"), 34, ViewColour::orange, false), 0,
                            Qt::AlignVCenter);
            auto* names = new QVBoxLayout;
            names->setSpacing(1);
            // The user name is optional; only when it is absent does the general text stand in.
            auto* title = plainLabel(d.userName ? shownName(*d.userName) : localised("Unknown device"),
                                     QStringLiteral("pendingDeviceTitle"));
            QFont medium = title->font();
            medium.setWeight(QFont::Medium);
            title->setFont(medium);
            names->addWidget(title);
            // Joining a list puts the dot only between two parts: with just one address known
            // there is no stray separator, and with neither the caption is empty.
            QStringList parts;
            if (d.mac) parts << shownName(*d.mac);
            if (d.ip) parts << shownName(*d.ip);
            names->addWidget(caption(parts.join(QString::fromUtf8("  •  ")), QStringLiteral("pendingDeviceAddress")));
            head->addLayout(names, 1);
            // One job has a text of its own because the plural form would read "1 jobs held". The
            // count is cast to match the %lld in the text.
            head->addWidget(caption(d.jobs.size() == 1 ? localised("1 job held")
                                                       : localised("%lld jobs held", static_cast<long long>(d.jobs.size())),
                                    QStringLiteral("pendingDeviceJobCount")),
                            0, Qt::AlignVCenter);
            rows->addLayout(head);

            auto* action = new QHBoxLayout;
            auto* name = new QLineEdit(controller_->nameDraft(d));
            name->setObjectName(QStringLiteral("pendingDeviceNameField"));
            name->setPlaceholderText(localised("Name (optional)"));
            name->setAccessibleName(localised("Name (optional)"));
            name->setProperty("draftKey", text(nameDraftKey(d)));
            // Kept at every edit rather than on commit: the next refresh may replace the field at
            // any moment, and its successor is filled from this draft.
            onFieldEdited(name, this, [this, d](const QString& t) { controller_->setNameDraft(d, t); });
            action->addWidget(name, 1, Qt::AlignVCenter);
            // "&" would mark a shortcut letter in a button's text.
            auto* approve = new QPushButton(QString(localised("Approve & Print")).replace(QLatin1Char('&'), QStringLiteral("&&")));
            approve->setObjectName(QStringLiteral("approveButton"));
            approve->setAccessibleName(localised("Approve & Print"));
            // Both are turned off so that Return in a name field does not approve the device, as
            // an auto-default button in a dialog would.
            approve->setDefault(false);
            approve->setAutoDefault(false);
            setProminent(approve);
            // Approving makes the controller signal before this click has finished, so the
            // button's own card is retired while its handler is still running.
            connect(approve, &QPushButton::clicked, this, [this, id = d.id] { controller_->approveDevice(id); });
            action->addWidget(approve, 0, Qt::AlignVCenter);
            rows->addLayout(action);
            for (const auto& job : d.jobs) rows->addWidget(jobRow(job, true));
            pending_->addRow(entry);
            // Lines go between entries only: three devices get two.
            if (i + 1 < pending.size()) pending_->addRow(divider());
            if (!focusedKey.isNull() && name->property("draftKey").toString() == focusedKey) refocus = name;
        }
        // Index 1 is the place right after the header. The approved card, if there is one, moves
        // down and need not be inserted again.
        column_->insertWidget(1, pending_);
        // Qt would show a child newly added to a visible parent only on a later pass of the event
        // loop. Showing it now lets the focus return to its field below.
        pending_->show();
    }

    const auto unidentified = controller_->unidentifiedJobs();
    if (!unidentified.empty()) {
        unidentified_ = new CardGroup(localised("Unidentified Jobs"), QStringLiteral("questionmark.circle.fill"),
                                      localised("These jobs came from a device whose network address couldn't be "
                                                "resolved, so it can't be approved. You can discard them."));
        unidentified_->setObjectName(QStringLiteral("unidentifiedJobsCard"));
        for (const auto& job : unidentified) unidentified_->addRow(jobRow(job, false));
        // Second after the pending card when there is one, otherwise straight after the header.
        column_->insertWidget(pending_ ? 2 : 1, unidentified_);
        unidentified_->show();
    }
    // Stays null when no pending field had the focus, or when its device is no longer pending; the
    // focus is then not restored.
    if (refocus) {
        refocus->setFocus();
        refocus->setCursorPosition(cursor);
    }
}

// Runs when entries are added, removed or read anew. A switch or name edit does not lead here, so
// the field or switch in use is not replaced under the user. Unlike the held cards, this one
// exists even when the list is empty, with a line saying so.
void DevicesSettingsView::rebuildApproved() {
    retire(approved_);
    approved_ = new CardGroup(localised("Approved Devices"), QStringLiteral("checkmark.shield.fill"));
    approved_->setObjectName(QStringLiteral("approvedDevicesCard"));
    const auto& devices = controller_->allowedDevices();
    if (devices.empty()) {
        auto* none = plainLabel(localised("No approved devices yet."), QStringLiteral("noApprovedDevices"));
        setSecondary(none);
        approved_->addRow(none);
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const auto& d = devices[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("approvedDevice"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* toggle = new ToggleSwitch;
        toggle->setObjectName(QStringLiteral("approvedDeviceSwitch"));
        toggle->setAccessibleName(localised("Enabled"));
        // Set before the signal is connected, so showing the stored state does not count as a
        // change by the user.
        toggle->setChecked(d.enabled);
        // The position goes along with the id to tell apart entries that share one; the controller
        // trusts it only while the id there still matches.
        connect(toggle, &ToggleSwitch::toggled, this, [this, id = d.id, i](bool on) { controller_->setDeviceEnabled(id, i, on); });
        layout->addWidget(toggle, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The stored name goes in as it is, not through shownName() like the address below,
        // because the field's content is what gets written back.
        auto* name = new QLineEdit(text(d.name));
        name->setObjectName(QStringLiteral("approvedDeviceNameField"));
        name->setPlaceholderText(localised("Device name"));
        name->setAccessibleName(localised("Device name"));
        // Written as the field commits: a write of printers.json takes longer
        // than a keystroke may (bench/settings_keystroke).
        onFieldCommitted(name, this, [this, id = d.id, i, name] { controller_->setDeviceName(id, i, name->text()); });
        texts->addWidget(name);
        texts->addWidget(caption(shownName(d.mac), QStringLiteral("approvedDeviceAddress")));
        layout->addLayout(texts, 1);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("deleteDeviceButton"));
        remove->setAccessibleName(localised("Delete"));
        remove->setToolTip(localised("Delete"));
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon(QStringLiteral("trash"), 16, ViewColour::red));
        // Removal goes by id alone, so entries sharing that id all go. The row is rebuilt during
        // this click, which is why retire() delays the deletion.
        connect(remove, &QToolButton::clicked, this, [this, id = d.id] { controller_->removeDevice(id); });
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        approved_->addRow(row);
    }
    // Comes after whichever held cards exist: index 3 with both, 2 with one and 1 with none. This
    // is why the constructor builds the held cards first.
    column_->insertWidget(1 + (pending_ ? 1 : 0) + (unidentified_ ? 1 : 0), approved_);
    approved_->show();
}

} // namespace brevanto::utility
