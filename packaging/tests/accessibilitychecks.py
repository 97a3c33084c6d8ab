"""What the accessibility tests check of any window, sheet or view they
show, as a screen reader meets it: names, roles and fields that take
EditableText. Import after the desktop's buses are in the environment."""
from desktopsession import Failure, wait_for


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
    """The field takes text set through EditableText and keeps it (a number
    in the field's own form: 42 may show as 42.0)."""
    def taken():
        text = a11y.text_of(field)
        if text == probe:
            return True
        try:
            return float(text.replace(",", ".")) == float(probe)
        except ValueError:
            return False

    before = a11y.text_of(field)
    field.queryEditableText().setTextContents(probe)
    try:
        wait_for(taken, f"{where}: the field {field.name!r} to take {probe!r}", 10)
    except Failure as e:
        problems.append(f"{e} (it reads {a11y.text_of(field)!r})")
    field.queryEditableText().setTextContents(before)


def fields_take_text(a11y, root, where, problems):
    """Every editable field shown under `root` takes text set through
    EditableText (a number where it holds one)."""
    import pyatspi
    for field in a11y.find_all(root, "text"):
        if field.getState().contains(pyatspi.STATE_EDITABLE) and a11y.enabled(field):
            numeric = a11y.text_of(field).strip().lstrip("-").replace(".", "").replace(",", "").isdigit()
            editable_text_taken(a11y, field, where, problems, "42" if numeric else "Probe 42")
