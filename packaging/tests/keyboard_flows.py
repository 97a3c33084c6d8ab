#!/usr/bin/python3
"""The app worked with the keyboard alone (xdotool key events, no pointer),
on a desktop of its own with a configuration made beforehand: a network
printer, a finished job that can be printed again and a job held from a
device not yet approved. Each flow goes to its end:

- the jobs view is audited as a screen reader meets it, and the main
  window's Tab order follows its layout (the sidebar, then the
  detail pane from the banner down), with the jobs view and with the
  printer's page shown;
- Reprint on a job card is reached with Tab and asks the server for the
  job again (its marker in the commands folder);
- a choice of tiles is one Tab stop, entered at its chosen tile; the arrow
  keys move the choice within it and Tab leaves it;
- a setting changed on the printer's page and saved with the keyboard is in
  printers.json;
- a device is approved in Settings › Devices, and the keyboard stays in the
  window.

Screenshots go to build/artifacts/screenshots/keys-NN-<step>.png.

usage: keyboard_flows.py BUILD_DIR
"""
import json
import os
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessibilitychecks import audit, fields_take_text  # noqa: E402
from desktopsession import Failure, run_app_scenario, wait_for  # noqa: E402

build = sys.argv[1]
app_program = os.path.join(build, "BrevantoPrintServer", "main", "BrevantoPrintUtility")
screenshots = os.path.join(build, "artifacts", "screenshots")
MAIN_WINDOW = "Brevanto Print Colour"
PRINTER = "Shipping Labels"
DEVICE_MAC = "aa:bb:cc:dd:ee:ff"


# The printer's address: a loopback listener that takes connections and
# never reads them, so that the app's reachability check finds the printer
# there and no offline banner comes and goes above the page mid-walk.
printer_port = socket.socket()
printer_port.bind(("127.0.0.1", 0))
printer_port.listen(64)


def configure(config):
    """What the app finds at launch: printers.json, the server's history
    and a held job, as the server leaves them."""
    os.makedirs(os.path.join(config, "held"), mode=0o700)
    with open(os.path.join(config, "printers.json"), "w") as f:
        json.dump({"version": 1, "printers": [{
            "id": "P1", "name": PRINTER, "connectionType": "Network", "deviceURI": f"socket://127.0.0.1:{printer_port.getsockname()[1]}",
            "make": "Zebra", "model": "GK420d", "language": "ZPL", "ditherType": "FloydSteinberg",
            "sizes": [{"id": "4x6", "name": "4 x 6 in", "width": 10160, "height": 15240}]}]}, f)
    with open(os.path.join(config, "history.json"), "w") as f:
        json.dump([{"id": "J1", "printerID": "P1", "printerName": PRINTER, "name": "Order 1001.pdf",
                    "submitted": "2026-12-27T10:00:00Z", "finished": "2026-12-27T10:00:05Z", "state": "completed",
                    "reason": "", "message": "", "attempts": 1, "reprintFile": "J1.pdf"}], f)
    with open(os.path.join(config, "held", "H1.json"), "w") as f:
        json.dump({"id": "H1", "mac": DEVICE_MAC, "ip": "192.168.1.20", "userName": "Ana's Laptop",
                   "jobName": "Invoice.pdf", "printerID": "P1", "documentFile": "H1.pdf",
                   "createdAt": "2026-12-27T10:00:00Z"}, f)
    with open(os.path.join(config, "held", "H1.pdf"), "wb") as f:
        f.write(b"%PDF-1.4\n%%EOF\n")


def printers_json(config):
    with open(os.path.join(config, "printers.json")) as f:
        return json.load(f)


def check_order(a11y, stops, where, problems):
    problems.extend(f"{where} tab order: {f}" for f in a11y.in_layout_order(a11y.as_cycle(stops)))


def jobs_and_reprint(a11y, desktop, window, config, problems):
    """The jobs view by keys, its Tab order, and Reprint on the card."""
    a11y.focus_window(MAIN_WINDOW, desktop.env)
    a11y.tab_to(window, a11y.find(window, "button", "Jobs"), "the Jobs button", desktop.env, limit=12)
    a11y.key("space", desktop.env)
    jobs = a11y.find(window, "list", "Jobs")
    card = a11y.find(jobs, "list item", match=lambda n: n.startswith("Order 1001.pdf"))
    desktop.screenshot("jobs")
    # The jobs view with a card, as a screen reader meets it.
    audit(a11y, window, "the jobs view", problems)
    if "Completed" not in card.name:
        problems.append(f"the job's card does not say its state: {card.name!r}")
    stops = a11y.tab_walk(window, desktop.env)
    names = [n for _, n, *_ in stops]
    for wanted in ("Jobs", "Settings", "Add a Printer", "Clear Finished", card.name, "Reprint"):
        if wanted not in names:
            problems.append(f"Tab in the main window never reaches {wanted!r}: it stops at {names}")
    check_order(a11y, stops, "main window (jobs)", problems)
    # The card's own button follows the card.
    if card.name in names and "Reprint" in names and names.index("Reprint") != names.index(card.name) + 1:
        problems.append(f"Reprint does not follow its card in the Tab order: {names}")

    reprint = a11y.find(card, "button", "Reprint")
    a11y.tab_to(window, reprint, "the card's Reprint button", desktop.env, limit=len(stops) + 2)
    a11y.key("space", desktop.env)
    marker = os.path.join(config, "commands", "reprint-J1")
    wait_for(lambda: os.path.exists(marker), "Reprint to post its marker for the server", 10)
    desktop.screenshot("reprint-posted")


def printer_page(a11y, desktop, app, window, config, problems):
    """The printer's page by keys: its Tab order, the tiles as one stop
    each, and a setting changed and saved."""
    a11y.focus_window(MAIN_WINDOW, desktop.env)
    row = a11y.find(window, "list item", match=lambda n: n.startswith(PRINTER + ","))
    a11y.tab_to(window, row, "the printer's row", desktop.env, limit=12)
    a11y.key("space", desktop.env)
    name = a11y.find(window, "text", "Name")
    wait_for(lambda: a11y.text_of(name) == PRINTER, "the printer's page", 10)
    desktop.screenshot("printer-page")

    stops = a11y.tab_walk(window, desktop.env, 120)
    check_order(a11y, stops, "printer page", problems)
    names = [n for _, n, *_ in stops]
    for wanted in ("Save", "Name", "Address", "Dithering", "Label Sizes: 1 Size"):
        if wanted not in names:
            problems.append(f"Tab on the printer's page never reaches {wanted!r}: it stops at {names}")

    # Each choice of tiles is one stop, at its chosen tile.
    for group, chosen in ((("USB", "Bonjour", "Network", "Bluetooth", "PDF"), "Network"), (("ZPL", "EPL"), "ZPL")):
        at = [n for n in names if n in group]
        if at != [chosen]:
            problems.append(f"the tiles {group} are Tab stops {at}, not one stop at the chosen {chosen!r}")

    # A setting changed with the keys and saved with them.
    dithering = a11y.find(window, "combo box", "Dithering")
    a11y.tab_to(window, dithering, "Dithering", desktop.env, limit=len(stops) + 2)
    before = a11y.value_of(dithering)
    a11y.key("Down", desktop.env)
    after = wait_for(lambda: (lambda v: v if v and v != before else None)(a11y.value_of(dithering)),
                     "Down to choose the next dithering", 10)
    save = a11y.find(window, "button", "Save")
    wait_for(lambda: a11y.enabled(save), "Save to be enabled by the change", 10)
    a11y.tab_to(window, save, "Save", desktop.env, limit=len(stops) + 2)
    a11y.key("space", desktop.env)
    wait_for(lambda: printers_json(config)["printers"][0].get("ditherType") != "FloydSteinberg",
             f"Save to write the dithering {after!r} to printers.json", 15)
    # Its system queue may not be installable here (no helper answers): an
    # alert saying so is read and closed with the keyboard.
    desktop.screenshot("printer-saved")
    try:
        alert = a11y.find(app, "alert", timeout=5)
    except Failure:
        alert = None
    if alert is not None:
        a11y.focus_window(alert.name, desktop.env)
        a11y.key("Return", desktop.env)
        wait_for(lambda: not any(a11y.showing(app.getChildAtIndex(i)) and app.getChildAtIndex(i).getRole() ==
                                 a11y.ROLES["alert"] for i in range(app.childCount)), "Return to close the alert", 10)
    a11y.focus_window(MAIN_WINDOW, desktop.env)

    # The arrows move the choice within the group; Tab leaves it and
    # Shift+Tab comes back to the tile now chosen. (Last: another type of
    # connection leaves the printer without its address.)
    network = a11y.find(window, "radio button", "Network")
    bluetooth = a11y.find(window, "radio button", "Bluetooth")
    a11y.tab_to(window, network, "the chosen connection tile", desktop.env, limit=len(stops) + 2)
    a11y.key("Right", desktop.env)
    a11y.expect_focus(window, bluetooth, "Right to move to the Bluetooth tile")
    wait_for(lambda: a11y.checked(bluetooth) and not a11y.checked(network), "Right to choose Bluetooth", 10)
    a11y.key("Left", desktop.env)
    a11y.expect_focus(window, network, "Left to move back to the Network tile")
    wait_for(lambda: a11y.checked(network), "Left to choose Network again", 10)
    a11y.key("Right", desktop.env)
    a11y.expect_focus(window, bluetooth, "Right to move to the Bluetooth tile again")
    a11y.key("Tab", desktop.env)
    after = wait_for(lambda: (lambda f: f if f is not None and f != bluetooth else None)(a11y.focused(window)),
                     "Tab to leave the tiles", 10)
    if after.getRole() == a11y.ROLES["radio button"]:
        problems.append(f"Tab from the chosen tile goes to another tile, {after.name!r}")
    a11y.key("shift+Tab", desktop.env)
    a11y.expect_focus(window, bluetooth, "Shift+Tab to come back to the chosen tile, Bluetooth")
    a11y.key("Left", desktop.env)
    wait_for(lambda: a11y.checked(network), "Left to choose Network once more", 10)
    desktop.screenshot("connection-by-arrows")


def approve_device(a11y, desktop, app, window, config, problems):
    """Settings › Devices by keys: the held device approved."""
    a11y.focus_window(MAIN_WINDOW, desktop.env)
    a11y.key("ctrl+comma", desktop.env)
    settings = a11y.find(app, "frame", "Settings")
    a11y.focus_window("Settings", desktop.env)
    # Tab reaches the tab bar; the arrows go along it to Devices.
    tab = a11y.find(settings, "page tab", "Devices")
    general = a11y.find(settings, "page tab", "General")
    # (Its current tab reports the focus before anything has it.)
    a11y.key("Tab", desktop.env)
    wait_for(lambda: a11y.focused(settings) not in (None, general), "Tab to reach a control in Settings", 10)
    a11y.tab_to(settings, general, "the current tab, General", desktop.env, limit=30)
    for _ in range(8):
        # Qt marks the current tab focused (and never selected).
        if tab.getState().contains(a11y.pyatspi.STATE_FOCUSED):
            break
        a11y.key("Right", desktop.env)
        wait_for(lambda: a11y.focused(settings) is not None, "a focused control in Settings", 10)
    else:
        raise Failure("the arrows on the tab bar never reached Devices")
    approve = a11y.find(settings, "button", "Approve & Print")
    desktop.screenshot("devices")
    # The device waiting for approval, as a screen reader meets it.
    audit(a11y, settings, "Settings, Devices with a device waiting", problems)
    fields_take_text(a11y, settings, "Settings, Devices with a device waiting", problems)
    a11y.tab_to(settings, approve, "Approve & Print", desktop.env, limit=20)
    a11y.key("space", desktop.env)
    wait_for(lambda: any(d.get("mac", "").lower() == DEVICE_MAC for d in printers_json(config).get("allowedDevices", [])),
             "the approved device in printers.json", 15)
    a11y.gone(settings, "button", "Approve & Print", 10)
    # The keyboard stays in the window, on the row of the device approved.
    try:
        wait_for(lambda: (lambda f: f is not None and f.name in ("Enabled", "Device name"))(a11y.focused(settings)),
                 "the keyboard to be on the approved device's row", 10)
    except Failure as e:
        f = a11y.focused(settings)
        problems.append(f"{e}: it is on {a11y.describe(f) if f is not None else 'nothing'}")
    desktop.screenshot("device-approved")
    a11y.key("ctrl+w", desktop.env)


def scenario(a11y, desktop, application, problems):
    config = configuration(desktop)
    window = a11y.find(application, "frame", MAIN_WINDOW)
    a11y.find(window, "list item", match=lambda n: n.startswith(PRINTER + ","))
    jobs_and_reprint(a11y, desktop, window, config, problems)
    printer_page(a11y, desktop, application, window, config, problems)
    approve_device(a11y, desktop, application, window, config, problems)


def configuration(desktop):
    return os.path.join(desktop.env["XDG_DATA_HOME"], "Brevanto", "BrevantoPrintColour")


run_app_scenario(screenshots, "keys", [app_program], scenario,
                 "keyboard flows: the jobs view, the printer's page and Settings › Devices worked with keys alone",
                 prepare=lambda desktop: configure(configuration(desktop)))
