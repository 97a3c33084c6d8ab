"""Working a program through its accessibility interface (AT-SPI), as an
assistive technology does: find by role and accessible name, press, type.
Import after the desktop's buses are in the environment."""
import os
import subprocess

from gi.repository import GLib
import pyatspi  # noqa: F401 (also for callers: a11y.pyatspi)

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
    "alert": pyatspi.ROLE_ALERT,
    "slider": pyatspi.ROLE_SLIDER,
    "scroll bar": pyatspi.ROLE_SCROLL_BAR,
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


def top_levels(app):
    """The app's windows and sheets on screen."""
    shown = []
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is not None and showing(top):
            shown.append(top)
    return shown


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
    for wanted in ("Press", "press", "click", "Toggle", "toggle", "ShowMenu", "SetFocus"):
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


def screen_point(acc):
    """The middle of the accessible in the screen's pixels: AT-SPI reports
    Qt's logical pixels, which QT_SCALE_FACTOR (in this process's
    environment, as the app was given it) multiplies."""
    scale = float(os.environ.get("QT_SCALE_FACTOR", "1") or 1)
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return round((box.x + box.width / 2) * scale), round((box.y + box.height / 2) * scale)


def click(acc, display_env):
    """A real mouse click at the middle of the accessible, through xdotool."""
    x, y = screen_point(acc)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=display_env, check=True,
                   timeout=30)


def type_keys(text, display_env):
    subprocess.run(["xdotool", "type", "--delay", "20", text], env=display_env, check=True, timeout=60)


def key(name, display_env):
    subprocess.run(["xdotool", "key", name], env=display_env, check=True, timeout=30)


class _FocusEvents:
    """The control the app last said took the focus, as a screen reader
    follows it: far quicker than looking through a page's whole tree after
    every key. Events are taken in whenever the focus is asked for."""

    def __init__(self):
        self.last = None
        self.listening = False

    def _taken(self, event):
        if event.detail1:
            self.last = event.source

    def latest(self):
        if not self.listening:
            pyatspi.Registry.registerEventListener(self._taken, "object:state-changed:focused")
            self.listening = True
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        return self.last


_focus_events = _FocusEvents()


def _under(acc, root):
    p = acc
    for _ in range(60):
        if p is None:
            return False
        if p == root:
            return True
        p = p.parent
    return False


def _has_focus(acc):
    state = acc.getState()
    if not state.contains(pyatspi.STATE_FOCUSED) or not state.contains(pyatspi.STATE_SHOWING):
        return False
    # Qt marks a list's current row focused whether or not the list has the
    # keyboard.
    lst = acc.parent
    return not (acc.getRole() == pyatspi.ROLE_LIST_ITEM and lst is not None and lst.getRole() == pyatspi.ROLE_LIST and
                not lst.getState().contains(pyatspi.STATE_FOCUSED))


def focused(root):
    """The control under `root` that has the keyboard focus."""
    try:
        latest = _focus_events.latest()
        if latest is not None and latest.getRole() not in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PAGE_TAB_LIST,
                                                           pyatspi.ROLE_PANEL) and _has_focus(latest) and \
                _under(latest, root):
            if latest.getRole() == pyatspi.ROLE_LIST:
                # A list with the keyboard is on its current row.
                rows = [latest.getChildAtIndex(i) for i in range(latest.childCount)]
                current = [r for r in rows if r is not None and r.getState().contains(pyatspi.STATE_FOCUSED)]
                if current:
                    return current[-1]
            return latest
    except Exception:  # gone meanwhile: look through the tree
        pass
    found = []

    def walk(acc, depth):
        # Only what shows: a hidden part's controls cannot have the focus,
        # and a page's hidden rows are most of its tree.
        if acc is None or depth > 60:
            return
        state = acc.getState()
        if not state.contains(pyatspi.STATE_SHOWING):
            return
        role = acc.getRole()
        if state.contains(pyatspi.STATE_FOCUSED) and _has_focus(acc):
            found.append(acc)
        # A closed pop-up's list keeps its current item focused.
        if role == pyatspi.ROLE_COMBO_BOX and not state.contains(pyatspi.STATE_EXPANDED):
            return
        for i in range(acc.childCount):
            walk(acc.getChildAtIndex(i), depth + 1)

    walk(root, 0)
    # The deepest: a control whose focus proxy has the focus reports focus
    # too. A tab bar's current tab keeps reporting focus beside the control
    # in its page that has it.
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


def _extents(acc):
    return acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def layout_position(acc):
    """Where `acc` stands in its window's layout, whatever is scrolled:
    (column, y, x), the column being the left edge of the split pane's side
    it is in (0 outside a split pane), y and x as they would be with every
    scroll area scrolled to its start. A scroll area's content is told by
    being taller or wider than the viewport it stands in."""
    box = _extents(acc)
    x, y, column = box.x, box.y, 0
    child, parent = acc, acc.parent
    while parent is not None and parent.getRole() not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG,
                                                          pyatspi.ROLE_WINDOW, pyatspi.ROLE_APPLICATION):
        c, p = _extents(child), _extents(parent)
        if c.height > p.height + 4:
            y += p.y - c.y
        if c.width > p.width + 4:
            x += p.x - c.x
        if parent.getRole() == pyatspi.ROLE_SPLIT_PANE:
            column = c.x
        child, parent = parent, parent.parent
    return column, y, x


def describe(acc):
    """Role and name, and where an unnamed control stands, for reports."""
    text = f"{acc.getRoleName()} {acc.name!r}"
    if not acc.name:
        chain, p = [], acc.parent
        while p is not None and len(chain) < 4:
            chain.append(f"{p.getRoleName()} {p.name!r}")
            p = p.parent
        text += " in " + " in ".join(chain)
    return text


def tab_walk(root, display_env, count=40, until=None, keys="Tab"):
    """Presses Tab (or `keys`) until the focus comes back to a control it
    was on (or reaches `until`, a name), at most `count` times; for each
    press the focused control: (description, name, accessible, layout
    position)."""
    seen = []
    for _ in range(count):
        key(keys, display_env)
        previous = seen[-1][2] if seen else None
        acc = wait_for(lambda: (lambda f: f if f is not None and f != previous else None)(focused(root)),
                       f"the focus to move on {keys}", 10)
        if any(acc == s[2] for s in seen):
            break
        seen.append((describe(acc), acc.name, acc, layout_position(acc)))
        if until is not None and acc.name == until:
            break
    return seen


def as_cycle(stops):
    """The stops of a full Tab cycle, from the one first in layout order."""
    if not stops:
        return stops
    first = min(range(len(stops)), key=lambda i: stops[i][3])
    return stops[first:] + stops[:first]


def in_layout_order(stops):
    """Faults where a stop does not follow the one before it in the layout:
    each stop is in the same column or one to its right, and within a column
    below the one before, or on its line and after it."""
    faults = []
    for (d0, _, _, (c0, y0, x0)), (d1, _, _, (c1, y1, x1)) in zip(stops, stops[1:]):
        if c1 < c0 or (c1 == c0 and (y1 + 4 < y0 or (abs(y1 - y0) <= 4 and x1 < x0))):
            faults.append(f"{d1} at ({x1}, {y1}) comes after {d0} at ({x0}, {y0})")
    return faults
