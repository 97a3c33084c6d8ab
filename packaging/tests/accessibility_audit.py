#!/usr/bin/python3
"""The app as a screen reader and a keyboard user meet it, on a desktop of
its own (Xvfb, a session bus, the accessibility bus; nothing configured):

- every window and sheet it opens (the main window, the setup assistant,
  Settings with each of its tabs, Help, About) is audited through AT-SPI:
  each is a frame or dialog named by its title; no control is without a
  name, no pop-up is named by its own value, no choice of tiles is a set of
  check boxes; a text field takes text set through EditableText;
- the setup assistant is worked with key events alone (xdotool, no
  pointer): its first step starts on its first card, Tab walks the step from
  top to bottom to its default button, the arrow keys move the choice, and
  the whole assistant creates a network printer;
- Tab walks the Settings window's General tab from top to bottom.

Screenshots go to build/artifacts/screenshots/a11y-NN-<step>.png.

usage: accessibility_audit.py BUILD_DIR
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktopsession import Failure, run_app_scenario, wait_for  # noqa: E402

build = sys.argv[1]
programs = os.path.join(build, "BrevantoPrintServer", "main")
app_program = os.path.join(programs, "BrevantoPrintUtility")
screenshots = os.path.join(build, "artifacts", "screenshots")
MAIN_WINDOW = "Brevanto Print Colour"  # the main window's title

def audit(a11y, root, where, problems):
    """Walks the tree under `root` (shown parts only) and notes each control
    without a name, pop-up named by its value and tile choice made of check
    boxes."""
    import pyatspi
    controls = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
                pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON,
                pyatspi.ROLE_SLIDER, pyatspi.ROLE_LIST, pyatspi.ROLE_PAGE_TAB}

    def walk(acc, depth):
        if acc is None or depth > 40 or not a11y.showing(acc):
            return
        role = acc.getRole()
        name = acc.name or ""
        label = f"{where}: {acc.getRoleName()} {name!r}"
        if role in controls and not name.strip():
            problems.append(f"{label} has no name")
        if role == pyatspi.ROLE_COMBO_BOX:
            value = a11y.value_of(acc)
            if value and value == name:
                problems.append(f"{label} is named by its own value")
            # Its list belongs to the pop-up: not walked.
            return
        if role == pyatspi.ROLE_CHECK_BOX and acc.parent is not None:
            siblings = [acc.parent.getChildAtIndex(i) for i in range(acc.parent.childCount)]
            boxes = [s for s in siblings if s is not None and s.getRole() == pyatspi.ROLE_CHECK_BOX]
            if len(boxes) > 1 and not acc.queryAction().nActions == 0 and all(
                    "Toggle" in [s.queryAction().getName(i) for i in range(s.queryAction().nActions)] for s in boxes):
                # A set of toggles side by side is only a fault when they
                # are one choice; switches in their own rows are no set.
                if len({s.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y for s in boxes}) == 1:
                    problems.append(f"{label} is one of a row of check boxes (an exclusive choice is radio buttons)")
        for i in range(acc.childCount):
            walk(acc.getChildAtIndex(i), depth + 1)

    walk(root, 0)


def check_top_levels(a11y, app, problems):
    import pyatspi
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is None or not a11y.showing(top):
            continue
        if top.getRole() not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW):
            problems.append(f"a window is exposed as {top.getRoleName()} {top.name!r}, not as a frame or dialog")
        elif not top.name:
            problems.append(f"a {top.getRoleName()} has no title")


def editable_text_taken(a11y, field, where, problems, probe):
    """The field takes text set through EditableText and keeps it."""
    before = a11y.text_of(field)
    field.queryEditableText().setTextContents(probe)
    try:
        wait_for(lambda: a11y.text_of(field) == probe, f"{where}: the field {field.name!r} to take {probe!r}", 10)
    except Failure as e:
        problems.append(str(e))
    field.queryEditableText().setTextContents(before)


def keyboard_assistant(a11y, desktop, app, window, problems):
    """The setup assistant with keys alone, to a network printer."""
    import pyatspi
    a11y.focus_window(MAIN_WINDOW, desktop.env)
    setup = a11y.find(window, "button", "Set Up a Printer")
    # Tab until the first-run panel's button has the focus, then Space.
    for _ in range(30):
        if a11y.focused(window) == setup:
            break
        a11y.key("Tab", desktop.env)
        wait_for(lambda: a11y.focused(window) is not None, "a focused control in the main window", 10)
    else:
        raise Failure("Tab never reached Set Up a Printer")
    a11y.key("space", desktop.env)
    sheet = a11y.find(app, "dialog", "Set Up a Printer")
    a11y.focus_window("Set Up a Printer", desktop.env)
    desktop.screenshot("assistant-opened")
    first = wait_for(lambda: a11y.focused(sheet), "a focused control in the assistant", 30)
    if first.name == "Start with a Blank Printer":
        problems.append("the assistant starts on Start with a Blank Printer")
    if first.getRole() != pyatspi.ROLE_RADIO_BUTTON:
        problems.append(f"the assistant starts on {first.getRoleName()} {first.name!r}, not on its first card")

    # Space chooses the card it starts on; Tab reaches its field.
    card = a11y.find(sheet, "radio button", "A network printer by address")
    a11y.expect_focus(sheet, card, "the assistant to start on the address card")
    a11y.key("space", desktop.env)
    wait_for(lambda: a11y.checked(card), "the address card to be chosen by Space", 10)
    a11y.key("Tab", desktop.env)
    field = a11y.find(sheet, "text", "Address")
    a11y.expect_focus(sheet, field, "Tab to reach the Address field")
    a11y.type_keys("127.0.0.1:9100", desktop.env)
    wait_for(lambda: a11y.text_of(field) == "127.0.0.1:9100", "the typed address", 10)
    desktop.screenshot("assistant-address-typed")
    # From the field on, Tab goes down the step to its default button.
    stops = a11y.tab_walk(sheet, desktop.env, 12, until="Continue")
    names = [n for _, n, *_ in stops]
    if "Continue" not in names:
        problems.append(f"Tab from the Address field reaches {names}, not Continue")
    problems.extend(f"assistant tab order: {f}" for f in a11y.in_layout_order(
        [(a11y.describe(field), field.name, field, a11y.layout_position(field))] + stops))
    focus = a11y.find(sheet, "button", "Continue")
    a11y.expect_focus(sheet, focus, "Continue, the default button, to have the focus")
    a11y.key("Return", desktop.env)
    a11y.find(sheet, "filler", "Printer, current step")

    # The printer step starts on the button that shows the make and model
    # pop-ups, which open by themselves once nothing answers at the
    # address; Tab goes on into them and typing chooses in them.
    manual = a11y.find(sheet, "button", "Choose the make and model yourself")
    a11y.expect_focus(sheet, manual, "the printer step to start on its first control")
    for label, value in (("Make", "Epson"), ("Model", "CW-C6000Ae")):
        popup = a11y.find(sheet, "combo box", label)
        a11y.tab_to(sheet, popup, label, desktop.env)
        a11y.type_keys(value, desktop.env)
        wait_for(lambda: a11y.value_of(popup) == value, f"{label} to read {value}", 10)
    desktop.screenshot("assistant-printer-typed")
    a11y.key("Return", desktop.env)
    a11y.find(sheet, "filler", "Label, current step")

    # The label step: the arrows move the choice of size.
    first = wait_for(lambda: a11y.focused(sheet), "the label step's first control", 10)
    size = wait_for(lambda: (lambda f: f if f is not None and f.getRole() == pyatspi.ROLE_RADIO_BUTTON else None)(
        a11y.focused(sheet)), f"the label step to start on a size (it starts on {first.getRoleName()} {first.name!r})",
        10)
    a11y.key("Right", desktop.env)
    moved = wait_for(lambda: (lambda f: f if f is not None and f != size else None)(a11y.focused(sheet)),
                     "Right to move to the next size", 10)
    wait_for(lambda: a11y.checked(moved), "the next size to be chosen by Right", 10)
    desktop.screenshot("assistant-label-arrows")
    a11y.key("Return", desktop.env)
    a11y.find(sheet, "filler", "Page, current step")
    page = wait_for(lambda: a11y.focused(sheet), "the page step's first card", 10)
    a11y.key("space", desktop.env)
    wait_for(lambda: a11y.checked(page), "the page card to be chosen", 10)
    a11y.key("Return", desktop.env)
    a11y.find(sheet, "filler", "Finish, current step")
    name = a11y.find(sheet, "text", "Name")
    a11y.expect_focus(sheet, name, "the finish step to start on Name")
    a11y.key("ctrl+a", desktop.env)
    a11y.type_keys("Keyboard Labels", desktop.env)
    create = a11y.find(sheet, "button", "Create Printer")
    wait_for(lambda: a11y.enabled(create), "Create Printer to be enabled", 30)
    desktop.screenshot("assistant-finish-typed")
    a11y.key("Return", desktop.env)
    a11y.gone(app, "dialog", "Set Up a Printer")
    a11y.find(window, "list item", match=lambda n: n.startswith("Keyboard Labels"), timeout=30)
    desktop.screenshot("printer-created")


def audit_windows(a11y, desktop, app, window, problems):
    check_top_levels(a11y, app, problems)
    audit(a11y, window, "main window", problems)

    # Settings, through its menu command's shortcut.
    a11y.focus_window(MAIN_WINDOW, desktop.env)
    a11y.key("ctrl+comma", desktop.env)
    settings = a11y.find(app, "frame", "Settings")
    check_top_levels(a11y, app, problems)
    tabs = a11y.find_all(settings, "page tab")
    if not tabs:
        problems.append("Settings shows no tabs")
    for tab in tabs:
        a11y.press(tab)
        time.sleep(0.5)  # the tab's page shows at once; its rows may settle
        desktop.screenshot("settings-" + tab.name.lower().replace(" ", "-"))
        audit(a11y, settings, f"Settings, {tab.name}", problems)
        for field in a11y.find_all(settings, "text"):
            if field.getState().contains(__import__("pyatspi").STATE_EDITABLE) and a11y.enabled(field):
                editable_text_taken(a11y, field, f"Settings, {tab.name}", problems, "Probe 42")
    a11y.press(tabs[0])

    # Tab walks the General tab from top to bottom.
    a11y.focus_window("Settings", desktop.env)
    stops = a11y.as_cycle(a11y.tab_walk(settings, desktop.env))
    problems.extend(f"Settings tab order: {f}" for f in a11y.in_layout_order(stops))
    a11y.key("ctrl+w", desktop.env)

    # Help and About, from their menu commands.
    for command, title in ((f"{MAIN_WINDOW} Help", f"{MAIN_WINDOW} Help"), (f"About {MAIN_WINDOW}", f"About {MAIN_WINDOW}")):
        a11y.press(a11y.find(window, "menu item", command, visible=False))
        opened = a11y.find(app, "frame", title)
        desktop.screenshot(title.lower().replace(" ", "-"))
        check_top_levels(a11y, app, problems)
        audit(a11y, opened, title, problems)


def scenario(a11y, desktop, application, problems):
    window = a11y.find(application, "frame", MAIN_WINDOW)
    a11y.find(window, "button", "Set Up a Printer")
    desktop.screenshot("empty-configuration")
    keyboard_assistant(a11y, desktop, application, window, problems)
    audit_windows(a11y, desktop, application, window, problems)


run_app_scenario(screenshots, "a11y", [app_program], scenario, "accessibility audit: all windows and keyboard walks passed")
