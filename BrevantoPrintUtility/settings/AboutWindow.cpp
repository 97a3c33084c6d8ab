/*
 * Lays the window out as one column: a shaded header with icon, name, version and link, a divider,
 * then a read-only box with the credits. The constructor reads the information map once, through
 * BundleInfo, and nothing refreshes the labels afterwards. The credits come from a fixed table
 * that credits() joins into one text. After construction the window reacts to two things of its
 * own: a click on the link, and a left press that reaches the window itself, which starts a move.
 */
#include "BrevantoPrintUtility/settings/AboutWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"
#include "BrevantoPrintUtility/settings/BundleInfo.h"
#include "BrevantoPrintUtility/settings/SettingsWidgets.h"

namespace brevanto::utility {

namespace {

// What the programs link and what the package ships beside them, one line
// per component or group: the libraries the package depends on for them,
// the code compiled in (nlohmann/json, Asio, llhttp) and the icon fonts.
constexpr const char* creditLines[] = {
    "Qt 6 (LGPL-3.0) - https://code.qt.io/cgit/qt/qtbase.git",
    "nlohmann/json (MIT, Copyright (c) 2013-2022 Niels Lohmann) - https://github.com/nlohmann/json",
    "ICU (Unicode License v3) - https://github.com/unicode-org/icu",
    "GLib, GIO, gdk-pixbuf, libsecret, pango (LGPL-2.1) - https://gitlab.gnome.org/GNOME",
    "cairo (LGPL-2.1) - https://gitlab.freedesktop.org/cairo/cairo",
    "poppler (GPL-2.0) - https://gitlab.freedesktop.org/poppler/poppler",
    "qpdf (Apache-2.0) - https://github.com/qpdf/qpdf",
    "Little CMS (MIT, Copyright (c) 1998-2023 Marti Maria Saguer) - https://github.com/mm2/Little-CMS",
    "zxing-cpp (Apache-2.0) - https://github.com/zxing-cpp/zxing-cpp",
    "zint (BSD-3-Clause, Copyright (C) 2008-2023 Robin Stuart) - https://github.com/zint/zint",
    "libpng (libpng License) - https://github.com/pnggroup/libpng",
    "libheif (LGPL-3.0) - https://github.com/strukturag/libheif",
    "zlib (zlib License) - https://github.com/madler/zlib",
    "Asio (Boost Software License 1.0) - https://github.com/chriskohlhoff/asio",
    "OpenSSL (Apache-2.0) - https://github.com/openssl/openssl",
    "llhttp (MIT, Copyright Fedor Indutny, 2018) - https://github.com/nodejs/llhttp",
    "CUPS (Apache-2.0) - https://github.com/OpenPrinting/cups",
    "Avahi (LGPL-2.1) - https://github.com/avahi/avahi",
    "libusb (LGPL-2.1) - https://github.com/libusb/libusb",
    "libudev (LGPL-2.1) - https://github.com/systemd/systemd",
    "SQLite (Public Domain) - https://sqlite.org/src",
    "curl (curl License, Copyright (c) Daniel Stenberg) - https://github.com/curl/curl",
    "Material Icons (Apache-2.0) - https://github.com/google/material-design-icons",
    "Tabler Icons (MIT, brand names and logos belong to their owners) - https://github.com/tabler/tabler-icons",
    "Phosphor Icons (MIT) - https://github.com/phosphor-icons/core",
    "Simple Icons (CC0-1.0; every icon is a brand's logo and its owner's trademark) - "
    "https://github.com/simple-icons/simple-icons",
    "URW base 35 fonts (AGPL-3.0 with font exception) - https://github.com/ArtifexSoftware/urw-base35-fonts",
};

} // namespace

// Puts the translated introduction first and then the table, whose lines are not passed through
// localised(). Being static, it gives the text without a window.
QString AboutWindow::credits() {
    // The project names and licences below stay as their projects write them.
    QString text = localised("Brevanto Print uses the open-source software listed below. Each is used under its own "
                             "licence; the full texts are in each project's repository.") +
                   QStringLiteral("\n\n");
    // Each line gets its newline, the last one too, so the text ends with a line break.
    for (const char* line : creditLines) text += QString::fromUtf8(line) + QLatin1Char('\n');
    return text;
}

// An empty map is replaced whole by this build's values. A map with only some keys is not filled
// up from them: the BundleInfo readers then fall back one value at a time.
AboutWindow::AboutWindow(const QVariantMap& given, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutWindow"));
    const QVariantMap info = given.isEmpty() ? BundleInfo::mainBundle() : given;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Made without a parent; adding it to the layout below gives it one. The background role shows
    // only because auto-fill is on, as a plain child widget otherwise lets its parent's background
    // through.
    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("aboutHeader"));
    top->setAutoFillBackground(true);
    top->setBackgroundRole(QPalette::AlternateBase);
    auto* head = new QVBoxLayout(top);
    head->setContentsMargins(24, 36, 24, 20);
    head->setSpacing(16);
    auto* icon = appIcon(96);
    head->addWidget(icon, 0, Qt::AlignHCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = plainLabel(BundleInfo::applicationName(info), QStringLiteral("aboutName"));
    // Scaled from the title font rather than given a fixed size, so it follows that font: 20 pt
    // becomes 26 pt.
    QFont big = titleFont();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    name->setFont(big);
    name->setAlignment(Qt::AlignHCenter);
    names->addWidget(name);
    auto* version =
        plainLabel(localised("Version %@", BundleInfo::versionString(info).toStdString()), QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignHCenter);
    setSecondary(version);
    names->addWidget(version);
    head->addLayout(names);

    // The address goes into markup twice, so it is escaped: a quote in it would otherwise end the
    // href attribute early. Both values are passed to one arg() call, which fills the places in a
    // single pass. With two chained calls, a "%1F" inside the address would be taken for a place
    // to fill.
    const QString site = BundleInfo::website(info);
    auto* link = new QLabel;
    link->setObjectName(QStringLiteral("aboutWebsite"));
    link->setTextFormat(Qt::RichText);
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(site.toHtmlEscaped(), site.toHtmlEscaped()));
    // The accessible name is not markup, so it takes the address unescaped.
    link->setAccessibleName(site);
    link->setToolTip(localised("Opens the Brevanto website in your browser.").toHtmlEscaped());
    // The keyboard flag lets the link be focused and opened without a mouse. Neither flag makes
    // the text selectable.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while it does not open links itself, so this must stay off
    // for the handler below to run.
    link->setOpenExternalLinks(false);
    connect(link, &QLabel::linkActivated, this, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    head->addWidget(link, 0, Qt::AlignHCenter);
    layout->addWidget(top);

    layout->addWidget(new Divider);

    auto* lower = new QVBoxLayout;
    lower->setContentsMargins(20, 14, 20, 20);
    lower->setSpacing(8);
    auto* heading = plainLabel(localised("Open-source licences"), QStringLiteral("aboutCreditsHeading"));
    heading->setFont(headlineFont());
    lower->addWidget(heading);
    auto* box = new QPlainTextEdit(credits());
    box->setObjectName(QStringLiteral("aboutCredits"));
    box->setAccessibleName(localised("Open-source licences"));
    box->setReadOnly(true);
    // Has to follow setReadOnly(), which sets interaction flags of its own and would overwrite
    // these. The keyboard flag allows selecting and copying without a mouse.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A copy of the box's own font at 85 percent, so 10 pt becomes 8.5 pt.
    QFont small = box->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    box->setFont(small);
    // Both stretches are needed: this one gives the box the spare height of the lower part, and
    // the one on the lower layout gives that part the spare height of the window. The header and
    // the divider keep their natural height.
    lower->addWidget(box, 1);
    layout->addLayout(lower, 1);
}

// Receives the presses that no child widget has accepted. The move is asked of the top-level
// window, since this widget may sit inside another one, and its handle is tested because it is
// null until the native window exists. The window system carries out the move, so no mouse-move
// handling is needed here.
void AboutWindow::mousePressEvent(QMouseEvent* event) {
    // Any empty part moves the window.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) window()->windowHandle()->startSystemMove();
    // Called for every button, so that presses other than the left one keep Qt's usual handling.
    QWidget::mousePressEvent(event);
}

} // namespace brevanto::utility
