#!/usr/bin/python3
"""The mouse wheel on the printer page, as a user's real wheel gives it, on a
desktop of its own (Xvfb with the openbox window manager, a session bus, the
accessibility bus; two printers in a hand-written printers.json):

- with the pointer over a closed combo box, a slider and a number field that
  do not have the keyboard focus, wheel clicks (xdotool click 4/5) scroll the
  page, and the setting under the pointer stays as it was;
- once the control has the focus, the same wheel clicks change it.

Controls are found and read through AT-SPI (a combo box's chosen item, a
slider's and a spin box's value, the page's scroll bar); the pointer and the
wheel are xdotool's. Screenshots go to
build/artifacts/screenshots/wheel-NN-<step>.png.

usage: wheel_scrolling.py BUILD_DIR
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktopsession import Failure, run_app_scenario, wait_for  # noqa: E402

build = sys.argv[1]
app_program = os.path.join(build, "BrevantoPrintServer", "main", "BrevantoPrintUtility")
screenshots = os.path.join(build, "artifacts", "screenshots")
MAIN_WINDOW = "Brevanto Print Colour"

# A colour label printer (its colour adjustments are number fields) and a
# label printer of another edition's kind, as a hand-written file may hold
# one, whose page has sliders.
PRINTERS = {
    "version": 1,
    "printers": [
        {"id": "5C4E2F1A-9B7D-4E3C-8A21-6F0D1B2C3E4F", "name": "Dock Labels", "make": "Epson",
         "model": "CW-C6000Ae", "language": "ESC/Label", "connectionType": "Network",
         "deviceURI": "socket://127.0.0.1:9", "colourQuality": json.dumps({"correction": "N"}),
         # Neither the first nor the last protocol: the wheel has somewhere
         # to go either way.
         "networkType": "Internet Printing Protocol - IPP"},
        {"id": "0B7A1C2D-3E4F-4A5B-9C6D-7E8F9A0B1C2D", "name": "Shelf Labels", "make": "Zebra", "model": "ZD421",
         "language": "ZPL", "connectionType": "Network", "deviceURI": "socket://127.0.0.1:9"},
    ],
}


def find_control(a11y, root, role, name):
    """The shown control of this role (an AT-SPI role name: "combo box",
    "spin button", "slider") and accessible name."""
    import pyatspi
    return wait_for(lambda: pyatspi.findDescendant(root, lambda a: a is not None and a.getRoleName() == role and
                                                   a.name == name and a11y.showing(a)), f"the {role} {name!r}", 30)


def xdotool(desktop, *args):
    subprocess.run(["xdotool", *args], env=desktop.env, check=True, timeout=30)


def centre(acc):
    import pyatspi
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def top_and_bottom(acc):
    import pyatspi
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.y, box.y + box.height


def value(acc):
    """A slider's or number field's value; none for a combo box, whose chosen
    item Qt 6.4 does not expose (its name is its label's): a changed combo
    box shows as a changed printer instead."""
    import pyatspi
    if acc.getRole() == pyatspi.ROLE_COMBO_BOX:
        return None
    return acc.queryValue().currentValue


def page_scroll_bar(a11y, window):
    """The printer page's vertical scroll bar: the tallest one shown."""
    import pyatspi
    bars = [b for b in pyatspi.findAllDescendants(window, lambda a: a is not None and
                                                  a.getRole() == pyatspi.ROLE_SCROLL_BAR and a11y.showing(a))]
    if not bars:
        raise Failure("the printer page shows no scroll bar")
    return max(bars, key=lambda b: b.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height)


def wheel(desktop, at, button):
    """The pointer to `at`, then one click of the wheel (4 up, 5 down). One
    xdotool run: its --sync would wait for ever for a pointer already there."""
    xdotool(desktop, "mousemove", str(at[0]), str(at[1]), "click", button)


def into_view(a11y, desktop, bar, control):
    """Scrolls (the wheel over the scroll bar) until the control stands in
    the middle part of the page."""
    for _ in range(60):
        top, bottom = top_and_bottom(bar)
        c_top, c_bottom = top_and_bottom(control)
        if c_top > top + 60 and c_bottom < bottom - 60:
            return
        wheel(desktop, centre(bar), "5" if c_bottom >= bottom - 60 else "4")
    raise Failure(f"the {control.getRoleName()} {control.name!r} never came into view")


def wheel_without_focus(a11y, desktop, window, control, problems):
    """Over the control, which does not have the focus: the page scrolls and
    the setting stays."""
    import pyatspi
    what = f"{control.getRoleName()} {control.name!r}"
    bar = page_scroll_bar(a11y, window)
    into_view(a11y, desktop, bar, control)
    if control.getState().contains(pyatspi.STATE_FOCUSED):
        raise Failure(f"the {what} has the focus before the test gives it")
    before = value(control)
    scroll = bar.queryValue()
    position = scroll.currentValue
    # Down unless the page is at its end.
    button, moved = ("5", lambda v: v > position) if position < scroll.maximumValue else ("4", lambda v: v < position)
    wheel(desktop, centre(control), button)
    try:
        wait_for(lambda: moved(bar.queryValue().currentValue), f"the page to scroll under the {what}", 15)
    except Failure as e:
        problems.append(str(e))
    # The page scrolled after the wheel event: had the control taken it, it
    # would show by now.
    if value(control) != before:
        problems.append(f"the wheel over the {what} without focus changed it from {before!r} to {value(control)!r}")
    desktop.screenshot("scrolled-over-" + control.name.lower().replace(" ", "-"))


def wheel_with_focus(a11y, desktop, window, control, problems):
    """The control has the focus: the wheel changes it (a slider's or number
    field's value here; a combo box's shows when the printer is left)."""
    import pyatspi
    what = f"{control.getRoleName()} {control.name!r}"
    into_view(a11y, desktop, page_scroll_bar(a11y, window), control)
    control.queryComponent().grabFocus()
    wait_for(lambda: control.getState().contains(pyatspi.STATE_FOCUSED), f"the {what} to have the focus", 15)
    before = value(control)
    # Up (towards the first item, or a larger value) unless already there.
    button = "4"
    if before is not None and before >= control.queryValue().maximumValue:
        button = "5"
    wheel(desktop, centre(control), button)
    if before is not None:
        try:
            wait_for(lambda: value(control) != before, f"the wheel to change the focused {what}", 15)
        except Failure as e:
            problems.append(str(e))
    desktop.screenshot("changed-" + control.name.lower().replace(" ", "-"))


def switch_to(a11y, desktop, application, window, name, changed=None, problems=None):
    """Shows the printer's page. `changed`: the printer shown before, when
    the test changed it: its switch prompt must come, and its changes are
    discarded. Otherwise none may come: nothing was changed."""
    item = a11y.find(window, "list item", match=lambda n: n.startswith(name + ","))
    a11y.click(item, desktop.env)
    if changed:
        try:
            a11y.press(a11y.find(application, "button", "Discard Changes", timeout=15))
        except Failure:
            problems.append(f"leaving {changed} after the wheel with focus asked nothing: the wheel changed nothing")
            return
    try:
        wait_for(lambda: a11y.text_of(a11y.find(window, "text", "Name")) == name, f"the page of {name}", 20)
    except Failure:
        desktop.screenshot("no-page-of-" + name.lower().replace(" ", "-"))
        raise Failure(f"the page of {name} did not show (a switch prompt for a printer the wheel changed?)")
    # The list keeps the focus: nothing on the page has it.


def prepare(desktop):
    folder = os.path.join(desktop.env["XDG_DATA_HOME"], "Brevanto", "BrevantoPrintColour")
    os.makedirs(folder, mode=0o700)
    with open(os.path.join(folder, "printers.json"), "w") as f:
        json.dump(PRINTERS, f)
    # A window manager makes the app's window the active one, as on a
    # desktop, where the wheel goes to the window under the pointer.
    desktop.processes.start(["openbox", "--sm-disable"], "openbox", env=desktop.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def scenario(a11y, desktop, application, problems):
    window = a11y.find(application, "frame", MAIN_WINDOW)
    # Without focus: the page scrolls over each control, and nothing
    # changes: leaving each printer asks nothing.
    switch_to(a11y, desktop, application, window, "Dock Labels")
    desktop.screenshot("dock-labels")
    for role, name in (("combo box", "Protocol"), ("spin button", "Brightness")):
        wheel_without_focus(a11y, desktop, window, find_control(a11y, window, role, name), problems)
    switch_to(a11y, desktop, application, window, "Shelf Labels")
    desktop.screenshot("shelf-labels")
    wheel_without_focus(a11y, desktop, window, find_control(a11y, window, "slider", "Darkness"), problems)
    switch_to(a11y, desktop, application, window, "Dock Labels")

    # With focus, each takes the wheel.
    wheel_with_focus(a11y, desktop, window, find_control(a11y, window, "spin button", "Brightness"), problems)
    switch_to(a11y, desktop, application, window, "Shelf Labels", "Dock Labels", problems)
    wheel_with_focus(a11y, desktop, window, find_control(a11y, window, "slider", "Darkness"), problems)
    switch_to(a11y, desktop, application, window, "Dock Labels", "Shelf Labels", problems)
    wheel_with_focus(a11y, desktop, window, find_control(a11y, window, "combo box", "Protocol"), problems)
    switch_to(a11y, desktop, application, window, "Shelf Labels", "Dock Labels", problems)


run_app_scenario(screenshots, "wheel", [app_program], scenario,
                 "wheel scrolling: the page scrolls over controls without focus, and focused controls take the wheel",
                 prepare=prepare)
