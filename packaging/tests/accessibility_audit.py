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
from accessibilitychecks import audit, check_top_levels, fields_take_text  # noqa: E402
from desktopsession import Failure, run_app_scenario, wait_for  # noqa: E402

build = sys.argv[1]
programs = os.path.join(build, "BrevantoPrintServer", "main")
app_program = os.path.join(programs, "BrevantoPrintUtility")
screenshots = os.path.join(build, "artifacts", "screenshots")
MAIN_WINDOW = "Brevanto Print Colour"  # the main window's title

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
    audit(a11y, sheet, "the assistant's first step", problems)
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
    audit(a11y, sheet, "the assistant's printer step", problems)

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
    audit(a11y, sheet, "the assistant's label step", problems)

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
    audit(a11y, sheet, "the assistant's page step", problems)
    page = wait_for(lambda: a11y.focused(sheet), "the page step's first card", 10)
    a11y.key("space", desktop.env)
    wait_for(lambda: a11y.checked(page), "the page card to be chosen", 10)
    a11y.key("Return", desktop.env)
    a11y.find(sheet, "filler", "Finish, current step")
    audit(a11y, sheet, "the assistant's finish step", problems)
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


def open_sheet(a11y, app, button):
    """Presses `button` (a screen reader's press) and returns the window
    or sheet it opened."""
    before = a11y.top_levels(app)
    a11y.press(button)
    return wait_for(lambda: next((t for t in a11y.top_levels(app) if t not in before), None),
                    f"{button.name!r} to open a window or sheet", 30)


def close_sheet(a11y, desktop, app, sheet, problems, where):
    """Closes the sheet with Esc, as a keyboard user does."""
    if sheet.name:
        a11y.focus_window(sheet.name, desktop.env)
    a11y.key("Escape", desktop.env)
    try:
        wait_for(lambda: sheet not in a11y.top_levels(app), f"Esc to close {where}", 10)
    except Failure as e:
        problems.append(str(e))
        for name in ("Cancel", "Done", "Close"):
            buttons = [b for b in a11y.find_all(sheet, "button") if b.name == name]
            if buttons:
                a11y.press(buttons[0])
                break
        wait_for(lambda: sheet not in a11y.top_levels(app), f"{where} to close", 10)


def audit_sheet(a11y, desktop, app, sheet, where, problems):
    check_top_levels(a11y, app, problems)
    desktop.screenshot(where.lower().replace(" ", "-").replace("’", "").replace("'", "").replace("…", ""))
    audit(a11y, sheet, where, problems)
    fields_take_text(a11y, sheet, where, problems)


def audit_printer_page(a11y, desktop, app, window, problems):
    """The printer's page and every sheet it opens: the icon, the label
    sizes, the extractions, the print actions with an action's form, the
    preset's name and a custom command."""
    fields_take_text(a11y, window, "the printer's page", problems)

    def button(match):
        return a11y.find(window, "button", match=match)

    for opener, where, inner in (
            (lambda n: n == "Icon", "the icon sheet", None),
            (lambda n: n.startswith("Label Sizes"), "the sizes sheet", None),
            (lambda n: n.startswith("Label Extractions"), "the extractions sheet", "extraction"),
            (lambda n: n.startswith("Print Actions"), "the print actions sheet", "action"),
            (lambda n: n == "Save as Preset…", "the preset sheet", None)):
        sheet = open_sheet(a11y, app, button(opener))
        wait_for(lambda: a11y.find_all(sheet, "button"), f"{where}'s buttons", 10)
        audit_sheet(a11y, desktop, app, sheet, where, problems)
        if inner == "action":
            audit_action_forms(a11y, desktop, app, sheet, problems)
        elif inner == "extraction":
            assistant = open_sheet(a11y, app, a11y.find(sheet, "button", "Add Extraction"))
            wait_for(lambda: a11y.find_all(assistant, "button"), "the extraction assistant's buttons", 10)
            audit_sheet(a11y, desktop, app, assistant, "the extraction assistant", problems)
            multiple = a11y.find(assistant, "radio button", "Multiple labels")
            a11y.press(multiple)
            wait_for(lambda: a11y.checked(multiple), "the assistant's Multiple labels to be chosen", 10)
            audit_sheet(a11y, desktop, app, assistant, "the extraction assistant, multiple labels", problems)
            close_sheet(a11y, desktop, app, assistant, problems, "the extraction assistant")
        close_sheet(a11y, desktop, app, sheet, problems, where)

    # A command for the printer, from the menu of More Actions, opened with
    # Space (its press action would wait for the menu to close).
    more = button(lambda n: n == "More Actions")
    a11y.focus_window(MAIN_WINDOW, desktop.env)
    more.queryComponent().grabFocus()
    a11y.expect_focus(window, more, "More Actions to take the focus")
    before = a11y.top_levels(app)
    a11y.key("space", desktop.env)
    # Its second item, Send Command….
    a11y.key("Down", desktop.env)
    a11y.key("Down", desktop.env)
    a11y.key("Return", desktop.env)
    sheet = wait_for(lambda: next((t for t in a11y.top_levels(app) if t not in before), None),
                     "Send Command… to open its sheet", 30)
    audit_sheet(a11y, desktop, app, sheet, "the command sheet", problems)
    close_sheet(a11y, desktop, app, sheet, problems, "the command sheet")


def audit_action_forms(a11y, desktop, app, sheet, problems):
    """A new print action's form, in each of its types."""
    adds = [b for b in a11y.find_all(sheet, "button") if b.name.startswith("Add")]
    if not adds:
        problems.append(f"the print actions sheet has no Add button: {[b.name for b in a11y.find_all(sheet, 'button')]}")
        return
    a11y.press(adds[0])
    types = wait_for(lambda: a11y.find_all(sheet, "radio button"), "the action form's types", 10)
    # The type tiles are the first choice of the form; the chosen type's
    # fields may hold choices of their own.
    types = [t for t in types if t.parent == types[0].parent]
    for kind in [t.name for t in types]:
        tile = a11y.find(sheet, "radio button", kind)
        a11y.press(tile)
        wait_for(lambda: a11y.checked(tile), f"the action type {kind!r} to be chosen", 10)
        audit_sheet(a11y, desktop, app, sheet, f"the action form, {kind}", problems)
        # Its editor (of the watermark, of the region) is a sheet of its own.
        for configure in [b for b in a11y.find_all(sheet, "button") if b.name.startswith("Configure")]:
            editor = open_sheet(a11y, app, configure)
            wait_for(lambda: a11y.find_all(editor, "button"), f"the {kind} editor's buttons", 10)
            audit_sheet(a11y, desktop, app, editor, f"the {kind} editor", problems)
            close_sheet(a11y, desktop, app, editor, problems, f"the {kind} editor")


def audit_windows(a11y, desktop, app, window, problems):
    check_top_levels(a11y, app, problems)
    audit(a11y, window, "main window", problems)
    audit_printer_page(a11y, desktop, app, window, problems)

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
        fields_take_text(a11y, settings, f"Settings, {tab.name}", problems)
        # An e-mail account's form, shown in the tab.
        adding = [b for b in a11y.find_all(settings, "button") if b.name == "Add Account"]
        if adding:
            a11y.press(adding[0])
            cancel = a11y.find(settings, "button", "Cancel")
            desktop.screenshot("settings-email-account")
            audit(a11y, settings, "Settings, the e-mail account form", problems)
            fields_take_text(a11y, settings, "Settings, the e-mail account form", problems)
            a11y.press(cancel)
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
