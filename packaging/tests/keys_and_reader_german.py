#!/usr/bin/python3
"""The app used as a keyboard and screen-reader user in German at 200 % meets
it, on a desktop of its own (Xvfb at 1920 x 1080 with the openbox window
manager, a session bus, the accessibility bus; a printer and a finished job
configured beforehand). Keys are real key events (xdotool), the wheel is a
real wheel, and what a screen reader reads comes through AT-SPI:

- every window (the main window with the jobs list and with the printer's
  page, Settings on each of its tabs, Help, About) and every sheet of the
  printer's page opens and closes with the keys: Ctrl+, F1 and the menus
  (F10, Alt and a letter, the arrows), and Esc and Ctrl+W close each;
- in each, Tab goes round the window and comes back, every stop named as a
  screen reader says it, none without a name (a scroll area's frame), and
  the keyboard starts on a named control;
- the menu bar's letters (Alt+letter) are unique, and each opens its menu
  from the printer's page too;
- in Help the arrows move in the topics, and Tab goes down a topic's text,
  each piece a stop that a screen reader reads, the text scrolling to it;
- a slider reads its value, its least and its greatest in the units its row
  shows ("1" and "30"), not in its hundredths;
- the wheel over Settings' language pop-up without focus scrolls the tab and
  leaves the language as it is.

Screenshots go to build/artifacts/screenshots/users-de-NN-<step>.png.

usage: keys_and_reader_german.py BUILD_DIR windows|sheets
"""
import json
import os
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktopsession import Failure, run_app_scenario, wait_for  # noqa: E402

build = sys.argv[1]
part = sys.argv[2]
source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
app_program = os.path.join(build, "BrevantoPrintServer", "main", "BrevantoPrintUtility")
screenshots = os.path.join(build, "artifacts", "screenshots")
MAIN_WINDOW = "Brevanto Print Colour"
PRINTER = "Versand"


def german_table():
    """The app's German texts by their English keys, the edition's own over
    the shared ones, as the app looks them up."""
    texts = {}
    for path in ("BrevantoLocalisation/Resources/Localization/de.json", "BrevantoPrintUtility/Resources/de.json",
                 "BrevantoLocalisation/Resources/Localization/de-colour.json"):
        with open(os.path.join(source, path), encoding="utf-8") as f:
            texts.update(json.load(f)["strings"])
    return texts


GERMAN = german_table()


def de(english):
    if english not in GERMAN:
        raise Failure(f"no German for {english!r}")
    return GERMAN[english]


# A loopback listener for the printer's address that takes connections and
# never reads them: the printer looks reachable and no banner comes and goes.
printer_port = socket.socket()
printer_port.bind(("127.0.0.1", 0))
printer_port.listen(64)


def prepare(desktop):
    config = os.path.join(desktop.env["XDG_DATA_HOME"], "Brevanto", "BrevantoPrintColour")
    os.makedirs(config, mode=0o700)
    with open(os.path.join(config, "printers.json"), "w") as f:
        json.dump({"version": 1, "printers": [{
            "id": "P1", "name": PRINTER, "connectionType": "Network",
            "deviceURI": f"socket://127.0.0.1:{printer_port.getsockname()[1]}",
            "make": "Zebra", "model": "GK420d", "language": "ZPL", "ditherType": "FloydSteinberg", "density": 12,
            "sizes": [{"id": "4x6", "name": "4 x 6 in", "width": 10160, "height": 15240}]}]}, f)
    with open(os.path.join(config, "history.json"), "w") as f:
        json.dump([{"id": "J1", "printerID": "P1", "printerName": PRINTER, "name": "Bestellung 1001.pdf",
                    "submitted": "2026-12-27T10:00:00Z", "finished": "2026-12-27T10:00:05Z", "state": "completed",
                    "reason": "", "message": "", "attempts": 1, "reprintFile": "J1.pdf"}], f)
    # The window manager gives the focus to a window that opens, as a
    # desktop does, and the wheel goes to the window under the pointer.
    desktop.processes.start(["openbox", "--sm-disable"], "openbox", env=desktop.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def open_by_keys(a11y, desktop, app, keys, what):
    """From the main window, `keys` (one after the other) open a window or
    sheet: the one that opened."""
    a11y.focus_window(MAIN_WINDOW, desktop.env)
    before = a11y.top_levels(app)
    for key in keys:
        a11y.key(key, desktop.env)
    return wait_for(lambda: next((t for t in a11y.top_levels(app) if t not in before), None), what, 30)


def tab_round(a11y, desktop, root, where, problems, count=80):
    """Tab until the focus comes back: every stop named; the keyboard never
    leaves the window. A window with one stop keeps the focus where it is."""
    start = a11y.focused(root)
    if start is None or not (start.name or "").strip():
        problems.append(f"{where}: the keyboard starts on "
                        f"{a11y.describe(start) if start is not None else 'nothing a screen reader can name'}")
    stops = []
    for _ in range(count):
        previous = stops[-1] if stops else start
        a11y.key("Tab", desktop.env)
        try:
            acc = wait_for(lambda: (lambda f: f if f is not None and f != previous else None)(a11y.focused(root)),
                           "the focus to move on Tab", 5)
        except Failure:
            if a11y.focused(root) is not None and a11y.focused(root) == previous:
                break  # the only stop
            problems.append(f"{where}: Tab took the focus out of the window, or to nothing a screen reader names")
            break
        if acc in stops:
            break
        stops.append(acc)
    else:
        problems.append(f"{where}: Tab never came round in {count} stops")
    for acc in stops:
        if not (acc.name or "").strip():
            problems.append(f"{where}: Tab stops at {a11y.describe(acc)}, which has no name")
    return stops


def closes(a11y, desktop, app, top, keys, where, problems):
    """`keys` close the window or sheet `top`; True if they did."""
    a11y.key(keys, desktop.env)
    try:
        wait_for(lambda: top not in a11y.top_levels(app), f"{keys} to close {where}", 10)
        return True
    except Failure as e:
        problems.append(str(e))
        return False


def main_window(a11y, desktop, app, window, problems):
    """The jobs list and the printer's page: Tab round, the slider's value
    as the screen reader reads it, and the menu bar's letters."""
    a11y.focus_window(MAIN_WINDOW, desktop.env)
    jobs = a11y.find(window, "button", de("Jobs"))
    a11y.tab_to(window, jobs, "the Jobs button", desktop.env, limit=12)
    a11y.key("space", desktop.env)
    a11y.find(window, "list item", match=lambda n: n.startswith("Bestellung 1001.pdf"))
    desktop.screenshot("jobs")
    tab_round(a11y, desktop, window, "the jobs list", problems)

    row = a11y.find(window, "list item", match=lambda n: n.startswith(PRINTER + ","))
    a11y.tab_to(window, row, "the printer's row", desktop.env, limit=20)
    a11y.key("space", desktop.env)
    name = a11y.find(window, "text", de("Name"))
    wait_for(lambda: a11y.text_of(name) == PRINTER, "the printer's page", 10)
    desktop.screenshot("printer-page")
    tab_round(a11y, desktop, window, "the printer's page", problems, 120)

    # A slider reads as its row shows it: its least and greatest as the
    # labels beside it, its value in the same units.
    darkness = a11y.find(window, "slider", de("Darkness"))
    value = darkness.queryValue()
    row_texts = [darkness.parent.getChildAtIndex(i).name for i in range(darkness.parent.childCount)
                 if darkness.parent.getChildAtIndex(i).getRole() == a11y.pyatspi.ROLE_LABEL]
    shown = [float(t.replace(",", ".")) for t in row_texts if t.replace(",", "").isdigit()]
    read = (value.minimumValue, value.maximumValue)
    if len(shown) < 2 or read != (min(shown), max(shown)):
        problems.append(f"the slider {darkness.name!r} reads from {read[0]:g} to {read[1]:g}, its row shows {row_texts}")
    elif not read[0] <= value.currentValue <= read[1]:
        problems.append(f"the slider {darkness.name!r} reads {value.currentValue:g}, outside {read}")

    # The menu bar's letters: one each, and Alt with it opens that menu.
    bar = a11y.pyatspi.findDescendant(window, lambda a: a is not None and a.getRole() == a11y.pyatspi.ROLE_MENU_BAR)
    letters = {}
    for i in range(bar.childCount):
        menu = bar.getChildAtIndex(i)
        action = menu.queryAction()
        keys = [action.getKeyBinding(n) for n in range(action.nActions) if action.getKeyBinding(n)]
        if not keys:
            problems.append(f"the menu {menu.name!r} has no letter for Alt")
            continue
        letters.setdefault(keys[0].lower(), []).append(menu)
    for keys, menus in letters.items():
        if len(menus) > 1:
            problems.append(f"{keys} opens {[m.name for m in menus]}: a letter for each menu")
        a11y.key(keys.lower(), desktop.env)
        popup = menus[0].getChildAtIndex(0)
        try:
            wait_for(lambda: a11y.showing(popup), f"{keys} to open the menu {menus[0].name!r}", 10)
        except Failure as e:
            problems.append(str(e))
        a11y.key("Escape", desktop.env)
        a11y.key("Escape", desktop.env)
        wait_for(lambda: not a11y.showing(popup), f"Esc to close the menu {menus[0].name!r}", 10)


def settings_window(a11y, desktop, app, window, problems):
    """Settings by Ctrl+,: each tab walked round, the wheel over its
    language pop-up, and Ctrl+W and Esc to close it."""
    for close in ("ctrl+w", "Escape"):
        settings = open_by_keys(a11y, desktop, app, ["ctrl+comma"], "Ctrl+, to open Settings")
        a11y.find(settings, "page tab", de("General"))
        if close == "ctrl+w":
            for tab in a11y.find_all(settings, "page tab"):
                a11y.press(tab)
                wait_for(lambda: tab.getState().contains(a11y.pyatspi.STATE_FOCUSED), f"the tab {tab.name!r}", 10)
                desktop.screenshot("settings-" + tab.name.lower().replace(" ", "-"))
                tab_round(a11y, desktop, settings, f"Settings, {tab.name}", problems)
            a11y.press(a11y.find(settings, "page tab", de("General")))
            wheel_over_language(a11y, desktop, settings, problems)
        closes(a11y, desktop, app, settings, close, "Settings", problems)


def wheel_over_language(a11y, desktop, settings, problems):
    """The wheel over the language pop-up, which does not have the focus,
    scrolls the tab and leaves the language as it is."""
    pyatspi = a11y.pyatspi
    language = a11y.find(settings, "combo box", de("Language"))
    bars = [b for b in pyatspi.findAllDescendants(settings, lambda a: a is not None and a.getRole() ==
                                                  pyatspi.ROLE_SCROLL_BAR and a11y.showing(a))]
    if not bars or bars[0].queryValue().maximumValue <= 0:
        problems.append("Settings' General tab does not scroll at 200 % on 1920 x 1080: the wheel is not tried")
        return
    bar = bars[0].queryValue()
    before = a11y.value_of(language)
    position = bar.currentValue
    x, y = a11y.screen_point(language)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "5"], env=desktop.env, check=True, timeout=30)
    try:
        wait_for(lambda: bar.currentValue > position, "the wheel over the language pop-up to scroll the tab", 10)
    except Failure as e:
        problems.append(str(e))
    if a11y.value_of(language) != before:
        problems.append(f"the wheel over the language pop-up without focus chose {a11y.value_of(language)!r}")


def help_text_by_keys(a11y, desktop, help_window, problems):
    """The arrows move in the list of topics; from the list, Tab goes down
    a topic's text, a stop for each piece a screen reader reads, and the
    text scrolls to the one Tab reaches."""
    pyatspi = a11y.pyatspi
    # As small as it goes (the screen's pixels), so that topics run past it.
    ids = subprocess.run(["xdotool", "search", "--name", "^" + help_window.name], env=desktop.env,
                         capture_output=True, text=True).stdout.split()
    for wid in ids:
        subprocess.run(["xdotool", "windowsize", "--sync", wid, "900", "620"], env=desktop.env, timeout=30)
    topics = a11y.find(help_window, "list", de("Topics"))
    first = a11y.find(topics, "list item", de("Getting Started"))
    a11y.tab_to(help_window, first, "the list of topics", desktop.env, limit=4)

    def scrolling_bar():
        return next((b for b in a11y.find_all(help_window, "scroll bar") if b.queryValue().maximumValue > 0 and
                     not a11y.pyatspi.findDescendant(topics, lambda a: a == b)), None)

    # Down the list to the first topic longer than the window.
    names = [topics.getChildAtIndex(i).name for i in range(topics.childCount)]
    for topic in names:
        a11y.find(help_window, "label", topic, timeout=10)
        if scrolling_bar() is not None:
            break
        a11y.key("Down", desktop.env)
    if scrolling_bar() is None:
        problems.append("Help: no topic is longer than the window at 200 %: Tab down a topic is not tried")
        return
    stops = a11y.tab_walk(help_window, desktop.env, 80)
    read = [s for s in stops if s[2].getRole() == pyatspi.ROLE_LABEL]
    if not read or read[0][1] != topic:
        problems.append(f"Help: Tab does not go from the topic's title down its text: {[s[0] for s in stops]}")
    # The text scrolled to the last piece Tab reached: it starts in the
    # window (Qt shows a piece's first line, where its caret is).
    window_box = help_window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if read:
        box = read[-1][2].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if not window_box.y <= box.y < window_box.y + window_box.height:
            problems.append(f"Help: the text did not scroll to {read[-1][1][:40]!r}, which Tab reached "
                            f"(at y {box.y}, the window from {window_box.y} to {window_box.y + window_box.height})")


def help_and_about(a11y, desktop, app, window, problems):
    """Help by F1 and About by the Help menu's keys, each walked round and
    closed by Esc and by Ctrl+W."""
    for close in ("Escape", "ctrl+w"):
        help_window = open_by_keys(a11y, desktop, app, ["F1"], "F1 to open Help")
        a11y.find(help_window, "list", de("Topics"))
        if close == "Escape":
            desktop.screenshot("help")
            tab_round(a11y, desktop, help_window, "Help", problems)
            help_text_by_keys(a11y, desktop, help_window, problems)
        closes(a11y, desktop, app, help_window, close, "Help", problems)

        # F10 opens the first menu; Left goes round to the last, Help, and
        # Up to its last item, About.
        about = open_by_keys(a11y, desktop, app, ["F10", "Left", "Up", "Return"],
                             "F10, Left, Up and Return to open About")
        if about.name != de("About %@").replace("%@", MAIN_WINDOW):
            problems.append(f"F10, Left, Up and Return opened {about.name!r}, not About")
        if close == "Escape":
            desktop.screenshot("about")
            tab_round(a11y, desktop, about, "About", problems)
        closes(a11y, desktop, app, about, close, "About", problems)


def printer_sheets(a11y, desktop, app, window, problems):
    """Every sheet of the printer's page opened with Tab and Space, walked
    round, and closed by Esc and by Ctrl+W."""
    a11y.focus_window(MAIN_WINDOW, desktop.env)
    row = a11y.find(window, "list item", match=lambda n: n.startswith(PRINTER + ","))
    a11y.tab_to(window, row, "the printer's row", desktop.env, limit=20)
    a11y.key("space", desktop.env)
    wait_for(lambda: a11y.text_of(a11y.find(window, "text", de("Name"))) == PRINTER, "the printer's page", 10)
    openers = (
        (lambda n: n == de("Icon"), "the icon sheet"),
        (lambda n: n.startswith(de("Label Sizes") + ":"), "the sizes sheet"),
        (lambda n: n.startswith(de("Label Extractions") + ":"), "the extractions sheet"),
        (lambda n: n.startswith(de("Print Actions") + ":"), "the print actions sheet"),
        (lambda n: n == de("Save as Preset…"), "the preset sheet"),
    )
    for match, where in openers:
        for close in ("Escape", "ctrl+w"):
            a11y.focus_window(MAIN_WINDOW, desktop.env)
            button = a11y.find(window, "button", match=match)
            a11y.tab_to(window, button, f"the button of {where}", desktop.env, limit=120)
            sheet = open_by_keys(a11y, desktop, app, ["space"], f"Space to open {where}")
            wait_for(lambda: a11y.find_all(sheet, "button"), f"{where}'s buttons", 10)
            if close == "Escape":
                desktop.screenshot(where.replace("the ", "").replace(" ", "-"))
                tab_round(a11y, desktop, sheet, where, problems)
            if not closes(a11y, desktop, app, sheet, close, where, problems):
                for name in (de("Cancel"), de("Done")):
                    buttons = [b for b in a11y.find_all(sheet, "button") if b.name == name]
                    if buttons:
                        a11y.press(buttons[0])
                        break
                wait_for(lambda: sheet not in a11y.top_levels(app), f"{where} to close", 10)


def scenario(a11y, desktop, application, problems):
    window = a11y.find(application, "frame", MAIN_WINDOW)
    a11y.find(window, "list item", match=lambda n: n.startswith(PRINTER + ","))
    if part == "windows":
        main_window(a11y, desktop, application, window, problems)
        settings_window(a11y, desktop, application, window, problems)
        help_and_about(a11y, desktop, application, window, problems)
    else:
        printer_sheets(a11y, desktop, application, window, problems)


run_app_scenario(screenshots, f"users-de-{part}", [app_program], scenario,
                 f"in German at 200 %, the {part} worked with keys alone and read as a screen reader reads them",
                 prepare=prepare, extra_env={"LANGUAGE": "de", "LANG": "de_DE.UTF-8", "QT_SCALE_FACTOR": "2"},
                 screen="1920x1080")
