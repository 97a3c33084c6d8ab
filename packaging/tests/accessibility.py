"""Working a program through its accessibility interface (AT-SPI), as an
assistive technology does: find by role and accessible name, press, type.
Import after the desktop's buses are in the environment."""
import subprocess

import pyatspi

from desktopsession import Failure, wait_for

ROLES = {
    "button": pyatspi.ROLE_PUSH_BUTTON,
    "frame": pyatspi.ROLE_FRAME,
    "dialog": pyatspi.ROLE_DIALOG,
    "text": pyatspi.ROLE_TEXT,
    "list": pyatspi.ROLE_LIST,
    "list item": pyatspi.ROLE_LIST_ITEM,
    "combo box": pyatspi.ROLE_COMBO_BOX,
    "menu item": pyatspi.ROLE_MENU_ITEM,
    "label": pyatspi.ROLE_LABEL,
    "check box": pyatspi.ROLE_CHECK_BOX,
    "radio button": pyatspi.ROLE_RADIO_BUTTON,
    "toggle button": pyatspi.ROLE_TOGGLE_BUTTON,
    "page tab": pyatspi.ROLE_PAGE_TAB,
    "filler": pyatspi.ROLE_FILLER,
}


def application(name, timeout=60):
    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == name:
                return a
        return None
    try:
        return wait_for(look, f"the application {name!r} on the accessibility bus", timeout)
    except Failure as e:
        desktop = pyatspi.Registry.getDesktop(0)
        names = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
        raise Failure(f"{e}; it has {names}") from None


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def find(root, role, name=None, timeout=30, visible=True, match=None):
    """The first accessible under `root` of this role (a key of ROLES) whose
    name is `name` (or satisfies `match`), waited for."""
    wanted = ROLES[role]

    def predicate(acc):
        if acc is None or acc.getRole() != wanted:
            return False
        if name is not None and acc.name != name:
            return False
        if match is not None and not match(acc.name):
            return False
        return not visible or showing(acc)

    described = f"{role} {name!r}" if name is not None else role
    return wait_for(lambda: pyatspi.findDescendant(root, predicate), f"the {described}", timeout)


def gone(root, role, name, timeout=30):
    """Waits until no accessible of this role and name shows under `root`
    (a step that slid out, a sheet that closed)."""
    wanted = ROLES[role]
    wait_for(lambda: pyatspi.findDescendant(
        root, lambda a: a is not None and a.getRole() == wanted and a.name == name and showing(a)) is None,
        f"the {role} {name!r} to go", timeout)


def find_all(root, role, visible=True):
    wanted = ROLES[role]
    return pyatspi.findAllDescendants(root, lambda a: a is not None and a.getRole() == wanted and
                                      (not visible or showing(a)))


def press(acc):
    """The accessible's own press action (what a screen reader's activate does)."""
    actions = acc.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    for wanted in ("Press", "press", "click", "Toggle", "toggle", "SetFocus"):
        if wanted in names:
            if not actions.doAction(names.index(wanted)):
                raise Failure(f"{acc.name!r} refused {wanted}")
            return
    raise Failure(f"{acc.name!r} has no press action (it has {names})")


def value_of(combo):
    """A combo box's current item: the selected item of its list (its name
    is its row's label, never its value)."""
    lists = [combo.getChildAtIndex(i) for i in range(combo.childCount)]
    for lst in lists:
        if lst is None or lst.getRole() != pyatspi.ROLE_LIST:
            continue
        for i in range(lst.childCount):
            entry = lst.getChildAtIndex(i)
            if entry is not None and entry.getState().contains(pyatspi.STATE_SELECTED):
                return entry.name
    return None


def choose(combo, item, display_env):
    """Chooses `item` of a combo box as a user does: opens its list and
    clicks the item (Qt's list items take no action that selects them)."""
    def open_list():
        return pyatspi.findDescendant(combo, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LIST and
                                      showing(a))

    for attempt in range(3):
        if value_of(combo) == item and not open_list():
            return
        if not open_list():
            press(combo)
        wait_for(open_list, "the combo box's list to open", 30)
        entry = find(combo, "list item", item, timeout=30)
        click(entry, display_env)
        try:
            # A click that came before the list was on screen is lost: again.
            wait_for(lambda: not open_list() and value_of(combo) == item, f"the combo box to show {item!r}", 10)
            return
        except Failure:
            if attempt == 2:
                raise


def checked(acc):
    return acc.getState().contains(pyatspi.STATE_CHECKED)


def set_text(acc, text):
    """Sets a field's text as an assistive technology does (no keys)."""
    acc.queryEditableText().setTextContents(text)
    wait_for(lambda: text_of(acc) == text, f"the field {acc.name!r} to read {text!r}", 30)


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def click(acc, display_env):
    """A real mouse click at the middle of the accessible, through xdotool."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=display_env, check=True,
                   timeout=30)


def type_keys(text, display_env):
    subprocess.run(["xdotool", "type", "--delay", "20", text], env=display_env, check=True, timeout=60)


def key(name, display_env):
    subprocess.run(["xdotool", "key", name], env=display_env, check=True, timeout=30)


def focused(root):
    """The control under `root` that has the keyboard focus."""
    def in_closed_popup(a):
        # A closed pop-up's list keeps its current item focused.
        lst = a.parent
        return (a.getRole() == pyatspi.ROLE_LIST_ITEM and lst is not None and lst.parent is not None and
                lst.parent.getRole() == pyatspi.ROLE_COMBO_BOX and not lst.parent.getState().contains(
                    pyatspi.STATE_EXPANDED))

    # The deepest: a control whose focus proxy has the focus reports focus too.
    found = pyatspi.findAllDescendants(root, lambda a: a is not None and a.getState().contains(
        pyatspi.STATE_FOCUSED) and showing(a) and not in_closed_popup(a))
    # A tab bar's current tab keeps reporting focus beside the control in
    # its page that has it.
    controls = [a for a in found if a.getRole() not in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PAGE_TAB,
                                                        pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_PANEL)]
    return (controls or found)[-1] if found else None


def expect_focus(root, acc, what):
    try:
        wait_for(lambda: focused(root) == acc, what, 10)
    except Failure:
        f = focused(root)
        raise Failure(f"timed out waiting for {what}: the focus is on "
                      f"{(f.getRoleName() + ' ' + repr(f.name)) if f is not None else 'nothing'}") from None


def tab_to(root, acc, what, display_env, limit=8):
    """Tab until `acc` has the focus (a control shown after the focus was
    placed, as a revealed section's)."""
    for _ in range(limit):
        if focused(root) == acc:
            return
        key("Tab", display_env)
        wait_for(lambda: focused(root) is not None, "a focused control", 10)
    expect_focus(root, acc, f"Tab to reach {what}")


def focus_window(title, display_env):
    """Gives the window keyboard focus (no window manager does)."""
    ids = wait_for(lambda: subprocess.run(["xdotool", "search", "--name", f"^{title}$"], env=display_env,
                                          capture_output=True, text=True).stdout.split(),
                   f"the X window {title!r}", 30)
    subprocess.run(["xdotool", "windowfocus", "--sync", ids[-1]], env=display_env, check=True, timeout=30)


def tree(acc, depth=0, limit=12):
    """The accessible tree under `acc`, one line each, for failure reports."""
    if acc is None or depth > limit:
        return ""
    try:
        states = "" if showing(acc) else " (hidden)"
        line = "  " * depth + f"{acc.getRoleName()} {acc.name!r}{states}\n"
        return line + "".join(tree(acc.getChildAtIndex(i), depth + 1, limit) for i in range(acc.childCount))
    except Exception as e:
        return "  " * depth + f"<gone: {e!r}>\n"
