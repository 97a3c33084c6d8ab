/*
 * Builds all rows of the section once, then on each update fills only those of the printer's
 * current connection type. Edits go the other way: fields, pickers and tiles write to the printer
 * or call the page controller, and update reads the settings back. Pickers report just an index,
 * so their handlers fetch the list of choices again and look the value up in it. Between show and
 * hide, a monitor on the whole application passes the state of Alt to the controller, and
 * updateTiles uses that state to decide whether Raw to File is offered.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/printerpage/ConnectionSectionView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"

namespace brevanto::utility {

namespace {

QLineEdit* lineEdit(const QString& objectName, const QString& placeholder = {}) {
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    return edit;
}

StretchPopup* popup(const QString& objectName) {
    auto* p = new StretchPopup;
    p->setObjectName(objectName);
    return p;
}

QPushButton* button(const QString& title, const QString& objectName) {
    auto* b = new QPushButton(title);
    b->setObjectName(objectName);
    b->setAccessibleName(title);
    return b;
}

// Two lines centred across the row, for "nothing found".
QWidget* emptyMessage(const QString& title, const std::optional<QString>& detail, const QString& objectName) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    auto* head = noteLabel(title, TextStyle::body, ViewColour::text);
    // Changing a copy of the label's own font keeps the size its text style gave it and alters the
    // weight alone.
    QFont f = head->font();
    f.setWeight(QFont::Medium);
    head->setFont(f);
    head->setAlignment(Qt::AlignHCenter);
    layout->addWidget(head);
    if (detail) {
        auto* line = noteLabel(*detail, TextStyle::callout);
        line->setAlignment(Qt::AlignHCenter);
        layout->addWidget(line);
    }
    return box;
}

} // namespace

// ---- the Alt key ----------------------------------------------------------------

OptionKeyMonitor::OptionKeyMonitor(std::function<void(bool)> onChange, QObject* parent)
    : QObject(parent), onChange_(std::move(onChange)), hold_(new QTimer(this)) {
    // Down already as the section shows: the section takes that as held.
    held_ = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    // One shot per press: the timer runs out once, and a new press of Alt has to start it again.
    hold_->setSingleShot(true);
    hold_->setInterval(holdMilliseconds);
    connect(hold_, &QTimer::timeout, this, [this] { setHeld(true); });
    // A filter on the application object sees key events for every widget, so Alt is noticed
    // wherever the focus is.
    qApp->installEventFilter(this);
}

OptionKeyMonitor::~OptionKeyMonitor() {
    // The application object may already be gone if the monitor is destroyed during shutdown.
    if (qApp) qApp->removeEventFilter(this);
}

void OptionKeyMonitor::setHeld(bool held) {
    // Reports changes only. The filter calls this for many keys that leave the state as it was,
    // and the callback may rebuild tiles. The new state is stored before the call, so code that
    // runs from the callback and leads back here finds it in place.
    if (held == held_) return;
    held_ = held;
    onChange_(held);
}

// One key stroke can pass here several times, as Qt offers it to the window, the focused widget
// and its parents. Each branch must therefore be harmless when repeated: it stops or restarts the
// timer, or sets a state that setHeld ignores when unchanged.
bool OptionKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A shortcut's key (Alt+D opening a menu) comes as a shortcut override
    // only, never as a key press.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->key() == Qt::Key_Alt;
        // Alt pressed at 0 ms and released at 100 ms stops the timer and reports nothing; kept
        // down alone, it is reported as held at 250 ms and as released when it goes up.
        // Auto-repeated presses are skipped because each would restart the timer and put that
        // moment off.
        if (alt) {
            if (type == QEvent::KeyRelease) {
                hold_->stop();
                setHeld(false);
            } else if (type == QEvent::KeyPress && !held_ && !key->isAutoRepeat()) {
                // Alone so far: held once the moment passes.
                hold_->start();
            }
        } else if (!key->modifiers().testFlag(Qt::AltModifier)) {
            // A key without the Alt modifier shows that Alt is up. This ends a hold whose release
            // went to another window and was never seen here.
            hold_->stop();
            setHeld(false);
        } else if (type != QEvent::KeyRelease) {
            // A chord with Alt: not a hold.
            hold_->stop();
        }
    }
    // The base class returns false, so the event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

// ---- the section ----------------------------------------------------------------

ConnectionSectionView::ConnectionSectionView(PrinterPageController& page, QWidget* parent)
    : FormSection(SectionID::connection, page, parent) {
    typeTiles_ = new TileGrid;
    typeTiles_->setObjectName(QStringLiteral("connectionTypeTiles"));
    addRow(RowID::connectionType, tileBlock(localised("Type"), typeTiles_, QStringLiteral("connectionTypeRow")));

    // USB
    usbPicker_ = popup(QStringLiteral("usbDevicePicker"));
    addRow(RowID::usbDevice, labelledRow(localised("Device"), usbPicker_, QStringLiteral("usbDeviceRow")));
    connect(usbPicker_, &StretchPopup::activated, this, [this](int index) {
        // The choices are fetched when a row is picked, not captured when the picker is built,
        // since devices come and go. The range check covers a list that has become shorter than
        // the one on screen. Inside the constructor `page` is the parameter, which hides the
        // member function, hence `this->`.
        const auto choices = this->page().usbChoices();
        if (index >= 0 && std::size_t(index) < choices.size()) this->page().chooseDevice(choices[std::size_t(index)].value);
    });
    usbNote_ = noteLabel(QString());
    usbNote_->setObjectName(QStringLiteral("usbNoteLabel"));
    addRow(RowID::usbNote, usbNote_);
    usbPort_ = new CardToggleRow(localised("Always use this USB port"),
                                 localised("Match the exact port instead of the serial number. Turn on only if "
                                           "multiple printers report the same serial."),
                                 false);
    usbPort_->setObjectName(QStringLiteral("usbPortToggle"));
    usbPort_->setAccessibleName(localised("Always use this USB port"));
    connect(usbPort_, &CardToggleRow::toggled, this, [this](bool on) {
        // There may be no current printer, so the handlers that write to it directly test the
        // pointer first.
        if (auto* p = this->page().printer()) p->setUsbMatchByLocation(on);
    });
    addRow(RowID::usbPort, usbPort_);
    addRow(RowID::noUSBPrinters,
           emptyMessage(localised("No USB Printers Available"),
                        localised("Check that the printer is connected and turned on or try a different USB port"),
                        QStringLiteral("noUSBPrintersMessage")));

    // Bonjour
    bonjourPicker_ = popup(QStringLiteral("bonjourDevicePicker"));
    addRow(RowID::bonjourDevice, labelledRow(localised("Device"), bonjourPicker_, QStringLiteral("bonjourDeviceRow")));
    connect(bonjourPicker_, &StretchPopup::activated, this, [this](int index) {
        const auto choices = this->page().bonjourChoices();
        if (index >= 0 && std::size_t(index) < choices.size()) this->page().chooseDevice(choices[std::size_t(index)].value);
    });
    addRow(RowID::noBonjourPrinters, emptyMessage(localised("No Bonjour Shared Printers Available"), std::nullopt,
                                                  QStringLiteral("noBonjourPrintersMessage")));

    // Network
    address_ = lineEdit(QStringLiteral("addressField"));
    addRow(RowID::address, labelledRow(localised("Address"), address_, QStringLiteral("addressRow")));
    onFieldEdited(address_, this, [this](const QString& text) {
        if (auto* p = this->page().printer()) p->setDeviceURI(text);
    });
    protocol_ = popup(QStringLiteral("protocolPicker"));
    addRow(RowID::protocol, labelledRow(localised("Protocol"), protocol_, QStringLiteral("protocolRow")));
    connect(protocol_, &StretchPopup::activated, this, [this](int index) {
        auto* p = this->page().printer();
        if (!p) return;
        // The list depends on the stored protocol: SMB is in it only while stored, and then shifts
        // the entries after it by one. The index has to be looked up before setNetworkType changes
        // that.
        const auto choices = protocolChoices(p->networkType());
        if (index >= 0 && std::size_t(index) < choices.size()) p->setNetworkType(choices[std::size_t(index)]);
    });
    // Queue and path are two fields over one stored value, networkQueue, so both use this handler.
    // What is typed as a queue name is also what the path field shows, and the other way round.
    auto queueEdited = [this](const QString& text) {
        if (auto* p = this->page().printer()) p->setNetworkQueue(text);
    };
    queue_ = lineEdit(QStringLiteral("queueField"), QStringLiteral("raw"));
    onFieldEdited(queue_, this, queueEdited);
    {
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(labelledRow(localised("Queue"), queue_, QStringLiteral("queueFieldRow")));
        l->addWidget(noteLabel(localised("The queue name on the printer. Most label printers accept “raw”.")));
        addRow(RowID::queue, box);
    }
    path_ = lineEdit(QStringLiteral("pathField"), QStringLiteral("/ipp/print"));
    onFieldEdited(path_, this, queueEdited);
    {
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(labelledRow(localised("Path"), path_, QStringLiteral("pathFieldRow")));
        l->addWidget(noteLabel(localised("The printer’s IPP path. You can also type a full address such as "
                                         "ipp://printer.local/ipp/print above.")));
        addRow(RowID::path, box);
    }
    auto* smb = noteLabel(localised("SMB printing isn’t supported. Choose IPP or LPR/LPD."), TextStyle::caption,
                          ViewColour::orange);
    smb->setObjectName(QStringLiteral("smbWarning"));
    addRow(RowID::smbWarning, smb);

    // Bluetooth
    serialPicker_ = popup(QStringLiteral("serialDevicePicker"));
    addRow(RowID::serialDevice, labelledRow(localised("Device"), serialPicker_, QStringLiteral("serialDeviceRow")));
    connect(serialPicker_, &StretchPopup::activated, this, [this](int index) {
        const auto choices = this->page().serialChoices();
        if (index >= 0 && std::size_t(index) < choices.size()) this->page().chooseDevice(choices[std::size_t(index)].value);
    });
    auto* none = noteLabel(localised("No serial ports found"), TextStyle::body);
    none->setObjectName(QStringLiteral("noSerialPortsLabel"));
    addRow(RowID::noSerialPorts, none);
    {
        auto* rescanRow = new QWidget;
        auto* l = new QHBoxLayout(rescanRow);
        l->setContentsMargins(0, 0, 0, 0);
        auto* rescan = button(localised("Rescan"), QStringLiteral("rescanButton"));
        // Rescanning goes through the controller, which is also where the picker's choices come
        // from.
        connect(rescan, &QPushButton::clicked, this, [this] { this->page().refreshSerialPorts(); });
        l->addStretch(1);
        l->addWidget(rescan);
        addRow(RowID::rescan, rescanRow);
    }
    baud_ = popup(QStringLiteral("baudPicker"));
    addRow(RowID::baud, labelledRow(localised("Baud"), baud_, QStringLiteral("baudRow")));
    connect(baud_, &StretchPopup::activated, this, [this](int index) {
        const auto rates = supportedBaudRates();
        if (auto* p = this->page().printer(); p && index >= 0 && std::size_t(index) < rates.size())
            p->setSerialBaud(rates[std::size_t(index)]);
    });
    addRow(RowID::pairingHint,
           noteLabel(localised("Pair the printer in your system’s Bluetooth settings and bind it to a serial port "
                               "first (for example with rfcomm). It appears here as /dev/rfcomm…, /dev/ttyUSB… or "
                               "/dev/ttyACM….")));

    // Raw to File
    outputFolder_ = lineEdit(QStringLiteral("outputFolderField"));
    onFieldEdited(outputFolder_, this, [this](const QString& text) {
        if (auto* p = this->page().printer()) p->setDeviceURI(text);
    });
    {
        QWidget* folderRow = labelledRow(localised("Output Folder"), outputFolder_, QStringLiteral("outputFolderRow"));
        auto* choose = button(localised("Choose…"), QStringLiteral("chooseOutputFolderButton"));
        connect(choose, &QPushButton::clicked, this, &ConnectionSectionView::chooseFolder);
        // Added to the row's own layout, so the button sits on the same line after the field. This
        // relies on labelledRow returning a widget that has a layout.
        folderRow->layout()->addWidget(choose);
        addRow(RowID::outputFolder, folderRow);
    }
    addRow(RowID::rawHint, noteLabel(localised("Writes the raw printer commands to this folder instead of sending "
                                               "them to a printer — useful for checking the generated code.")));

    // The rates never change, so the options are built once here. Their order must stay that of
    // supportedBaudRates, because the handler above uses the picked index in that list.
    QStringList rates;
    for (qint64 r : supportedBaudRates()) rates << QString::number(r);
    baud_->present(QString(), rates);
}

// Fills a picker and selects the entry whose stored value matches. Values are compared, not
// titles, because two devices can share a title; among equal values the first wins. With values
// "", "a", "b", the value "b" selects index 2, an empty value selects 0, and one not in the list
// gives -1, no selection.
void ConnectionSectionView::presentChoices(StretchPopup* picker, const std::vector<Choice>& choices,
                                           const QString& value) {
    QStringList titles;
    int selected = -1;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        titles << choices[i].title;
        if (selected < 0 && choices[i].value == value) selected = int(i);
    }
    picker->present(QString(), titles);
    if (picker->currentIndex() != selected) picker->setCurrentIndex(selected);
}

void ConnectionSectionView::updateTiles() {
    PrinterSettings* p = page().printer();
    if (!p) return;
    const auto offered = offeredConnectionTypes(p->connectionType(), page().optionHeld());
    std::vector<int> types;
    for (const auto& t : offered) types.push_back(int(t.type));
    const int selected = int(p->connectionType());
    // New tiles replace the old widgets, so they are made only when the offered types differ from
    // those on screen, as when Alt brings in Raw to File. A plain change of selection keeps the
    // widgets.
    if (types != tileTypes_) {
        std::vector<QWidget*> tiles;
        for (const auto& t : offered) {
            // A copy for the lambda, which is called long after the loop has ended.
            const ConnectionType type = t.type;
            auto* tile = new TileChoice(t.symbol, t.title, false, true, [this, type] { page().setConnectionType(type); });
            // Named after the enum case, not the translated title, so the object name is the same
            // in every language. Indexing by the enum's value requires the cases to be listed in
            // value order, starting at 0.
            tile->setObjectName(QStringLiteral("connectionTypeTile_") +
                                QString::fromUtf8(EnumCases<ConnectionType>::cases[std::size_t(type)].second.data()));
            tile->setAccessibleName(t.title);
            tiles.push_back(tile);
        }
        typeTiles_->setTiles(tiles);
        tileTypes_ = types;
        // Fresh tiles are all created unselected. No type has the value -1, so the block below
        // runs and marks the current one even if the type itself has not changed.
        tileSelected_ = -1;
    }
    if (selected != tileSelected_) {
        // tileTypes_ and the grid's tiles were filled in the same order, so one index serves both.
        // The cast holds because this function puts only TileChoice widgets in the grid.
        for (std::size_t i = 0; i < tileTypes_.size(); ++i)
            static_cast<TileChoice*>(typeTiles_->tiles()[i])->setSelected(tileTypes_[i] == selected);
        tileSelected_ = selected;
    }
}

void ConnectionSectionView::update() {
    PrinterSettings* p = page().printer();
    // With no printer the rows keep what they last showed.
    if (!p) return;
    updateTiles();
    const QString uri = p->deviceURI();
    switch (p->connectionType()) {
    case ConnectionType::USB:
        presentChoices(usbPicker_, page().usbChoices(), uri);
        // When there is no note the label is emptied, so the text of an earlier device does not
        // linger. The accessible name follows it for screen readers.
        usbNote_->setText(page().autoMatchNote().value_or(QString()));
        usbNote_->setAccessibleName(usbNote_->text());
        // The switch is touched only when it differs from the setting, so a refresh does not
        // disturb it.
        if (usbPort_->isOn() != p->usbMatchByLocation()) usbPort_->setOn(p->usbMatchByLocation());
        break;
    case ConnectionType::Bonjour: presentChoices(bonjourPicker_, page().bonjourChoices(), uri); break;
    case ConnectionType::Network: {
        showFieldText(address_, uri);
        QStringList titles;
        for (NetworkType t : protocolChoices(p->networkType())) titles << protocolTitle(t);
        // The list is rebuilt each time because it loses SMB as soon as another protocol is
        // stored.
        protocol_->present(protocolTitle(p->networkType()), titles);
        showFieldText(queue_, p->networkQueue());
        showFieldText(path_, p->networkQueue());
        break;
    }
    case ConnectionType::Bluetooth: {
        presentChoices(serialPicker_, page().serialChoices(), uri);
        // Only the current rate is new; the options are the picker's own, set in the constructor.
        baud_->present(QString::number(p->serialBaud()), baud_->options());
        break;
    }
    case ConnectionType::RawToFile: showFieldText(outputFolder_, uri); break;
    // The address of a PDF printer is fixed, so there is nothing to fill in.
    case ConnectionType::PDF: break;
    }
}

void ConnectionSectionView::chooseFolder() {
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function. The printer is looked up when a folder has been chosen, so no pointer is held
    // while the dialog is open.
    utility::chooseFolder(this, localised("Output Folder"), QStringLiteral("outputFolderDialog"), [this](const QString& path) {
        if (auto* p = page().printer()) p->setDeviceURI(path);
    });
}

void ConnectionSectionView::showEvent(QShowEvent* event) {
    FormSection::showEvent(event);
    // Reads the keyboard now, because Alt may have gone down or up while the section was hidden
    // and unwatched. The monitor starts from the same query, so it makes no call for a key that is
    // already down.
    page().setOptionHeld(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
    if (!monitor_) monitor_ = new OptionKeyMonitor([this](bool held) { page().setOptionHeld(held); }, this);
}

void ConnectionSectionView::hideEvent(QHideEvent* event) {
    FormSection::hideEvent(event);
    // The application-wide filter goes with the monitor. The QPointer then turns null by itself,
    // which lets the next show event create a new one; deleting null on a repeated hide does
    // nothing.
    delete monitor_;
}

} // namespace brevanto::utility
