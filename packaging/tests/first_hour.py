#!/usr/bin/python3
"""A user's first hour, end to end, with the real programs driven from
outside. On a desktop of its own (Xvfb, a session bus, the accessibility bus;
home and configuration empty in a temporary folder), with a private cupsd, a
private system bus that activates the built helper with polkit answering yes,
a loopback raw TCP listener standing in for a network label printer and
umockdev's sysfs for a USB bus:

- the configuration app starts with nothing configured (and starts the server
  itself, as it does where no user manager runs);
- its setup assistant creates a network printer at the listener's address:
  an Epson CW-C6000Ae, for this edition drives colour label printers (ESC/Label,
  ZPL's colour cousin), with a 4 x 6 in label;
- Save installs its queue through the helper into the private cupsd;
- `lp` prints a 4 x 6 in PDF to that queue, and the label arrives at the
  listener as ESC/Label at 2400 x 3600 dots (600 dpi);
- the jobs view shows the job completed, and Reprint on its card sends it
  again;
- a USB printer plugged in while the assistant looks is found, matched and
  created, Save installs its queue, and a job printed to it reaches the
  server, which opens the device for it (the fake bus ends there).

The app is worked only through its accessibility interface (roles and
accessible names), as an assistive technology would, and xdotool's clicks
where Qt offers no action; a screenshot of each step goes to
build/artifacts/screenshots/firsthour-NN-<step>.png.

usage: first_hour.py BUILD_DIR WORLD_PROGRAM

installed_first_hour.py runs the same steps against the installed package.
"""
import glob
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktopsession import Desktop, Failure, wait_for  # noqa: E402

SERVER_PORT = 8632  # the port the app's queues point at
# The programs the steps work with (configure()).
app_program = server_program = None


def configure(app, server):
    global app_program, server_program
    app_program, server_program = app, server


class LabelPrinter:
    """A raw TCP printer on a loopback port: every connection's bytes are one
    payload; connections that send nothing (reachability probes) are not."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.payloads = []
        self.lock = threading.Lock()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.take, args=(conn,), daemon=True).start()

    def take(self, conn):
        data = bytearray()
        with conn:
            conn.settimeout(120)
            try:
                while chunk := conn.recv(65536):
                    data += chunk
            except OSError:
                pass
        if data:
            with self.lock:
                self.payloads.append(bytes(data))

    def received(self):
        with self.lock:
            return list(self.payloads)


class USBBus:
    """The USB bus the programs see: umockdev's sysfs (this machine has no
    USB), which libudev reads through umockdev's preloaded library in the
    app and in the server it starts. Enough for a printer to be plugged in
    and found; no transfer reaches a device."""

    def __init__(self, processes):
        self.process = processes.start(
            ["umockdev-wrapper", sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                              "fakeusbbus.py")],
            "the USB bus", stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().strip()
        if not first.startswith("UMOCKDEV_DIR=") or self.process.stdout.readline().strip() != "READY":
            raise Failure("umockdev's testbed did not start")
        # umockdev's library must come first to see libudev's calls, so a
        # sanitizer build of the programs is told not to insist on coming first.
        asan = ":".join(o for o in (os.environ.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0") if o)
        self.env = {"UMOCKDEV_DIR": first.partition("=")[2], "LD_PRELOAD": "libumockdev-preload.so.0",
                    "ASAN_OPTIONS": asan}

    def plug_printer(self):
        self.process.stdin.write("plug\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "PLUGGED":
            raise Failure("the USB printer could not be plugged in")


def port_answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2):
            return True
    except OSError:
        return False


def label_pdf(path):
    """A 4 x 6 in page (288 x 432 pt) with text and bars, drawn with cairo."""
    import cairo
    surface = cairo.PDFSurface(path, 288, 432)
    cr = cairo.Context(surface)
    cr.set_source_rgb(0, 0, 0)
    cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(22)
    cr.move_to(20, 50)
    cr.show_text("SHIP TO")
    cr.set_font_size(14)
    cr.move_to(20, 80)
    cr.show_text("Dock 4, Brevanto Print")
    x = 30
    for w in (3, 2, 1, 2, 3, 1, 1, 3, 2, 2, 1, 3):
        cr.rectangle(x, 200, w * 2, 80)
        x += w * 2 + 3
    cr.fill()
    surface.finish()


class World:
    """The private cupsd and system bus with the helper and polkit (the
    queue road tests' own fixtures, run as a program)."""

    def __init__(self, processes, world_program):
        self.process = processes.start([world_program], "cupsd and system bus", stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.env = {}
        for line in self.process.stdout:
            line = line.strip()
            if line == "READY":
                break
            name, _, value = line.partition("=")
            self.env[name] = value
        else:
            raise Failure("the cupsd and system bus fixture did not start: " + self.process.stderr.read())

    def cups_tool(self, argv):
        return subprocess.run(argv, env=dict(os.environ, CUPS_SERVER=self.env["CUPS_SERVER"]), capture_output=True,
                              text=True, timeout=60)

    def stop(self):
        """Stops cupsd and the bus; cupsd's error log."""
        try:
            self.process.stdin.close()
            self.process.wait(60)
            return self.process.stderr.read()
        except Exception:
            return ""


def config_folder(desktop):
    return os.path.join(desktop.env["XDG_DATA_HOME"], "Brevanto", "BrevantoPrintColour")


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def server_pid(desktop):
    status = read_json(os.path.join(config_folder(desktop), "status.json"))
    pid = status.get("pid") if isinstance(status, dict) else None
    if not isinstance(pid, int) or pid <= 0:
        return None
    try:
        if os.path.realpath(os.readlink(f"/proc/{pid}/exe")) == os.path.realpath(server_program):
            return pid
    except OSError:
        pass
    return None


def stop_server(desktop):
    """The server the app started runs in a session of its own: stopped by
    the pid it wrote into status.json."""
    pid = server_pid(desktop)
    if pid is None:
        return
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline and server_pid(desktop) == pid:
        time.sleep(0.1)
    if server_pid(desktop) == pid:
        os.kill(pid, signal.SIGKILL)


def label_size(payload):
    """ESC/Label's label size in dots (^S(CLS,P and ^S(CLS,L of its label
    format) and the size of the page image it uploads (the PNG's header)."""
    text = payload.decode("latin-1")
    width = re.search(r"\^S\(CLS,P,(\d+)", text)
    length = re.search(r"\^S\(CLS,L,(\d+)", text)
    formatted = (int(width.group(1)) if width else None, int(length.group(1)) if length else None)
    png = payload.find(b"\x89PNG\r\n\x1a\n")
    image = None
    if png >= 0 and payload[png + 12:png + 16] == b"IHDR":
        image = (int.from_bytes(payload[png + 16:png + 20], "big"), int.from_bytes(payload[png + 20:png + 24], "big"))
    return formatted, image


def choose(a11y, sheet, card):
    """Presses a card or tile of the assistant and waits until it shows chosen."""
    tile = a11y.find(sheet, "radio button", card)
    a11y.press(tile)
    wait_for(lambda: a11y.checked(tile), f"{card!r} to be chosen", 30)


def next_step(a11y, sheet, step, leaving):
    """Continue, then waits until `step` is current and the step before has
    slid out (the accessible `leaving`, a role and a name, is gone)."""
    a11y.press(a11y.find(sheet, "button", "Continue"))
    a11y.find(sheet, "filler", f"{step}, current step")
    a11y.gone(sheet, *leaving)


def finish_assistant(a11y, desktop, app, sheet, leaving, name, shots=""):
    """The assistant's steps after the printer's: a 4 x 6 in label filling
    the whole page, the printer named `name`, created."""
    next_step(a11y, sheet, "Label", leaving)
    choose(a11y, sheet, "4 \u00d7 6 in")
    desktop.screenshot(shots + "assistant-label")
    next_step(a11y, sheet, "Page", ("radio button", "4 \u00d7 6 in"))
    choose(a11y, sheet, "No")
    desktop.screenshot(shots + "assistant-page")
    next_step(a11y, sheet, "Finish", ("radio button", "No"))
    a11y.set_text(a11y.find(sheet, "text", "Name"), name)
    create = a11y.find(sheet, "button", "Create Printer")
    wait_for(lambda: a11y.enabled(create), "Create Printer to be enabled", 30)
    desktop.screenshot(shots + "assistant-finish")
    a11y.press(create)
    a11y.gone(app, "dialog", "Set Up a Printer")


def save_printer(a11y, desktop, world, window, queue, shots=""):
    """The new printer is a draft until saved; Save installs its queue
    through the helper, which polkit allows. The queue's device line."""
    save = a11y.find(window, "button", "Save")
    desktop.screenshot(shots + "printer-draft")
    a11y.press(save)
    device = wait_for(lambda: queue_of(world, queue), f"the queue {queue} in cupsd", 90)
    desktop.screenshot(shots + "printer-saved")
    if "ipp://localhost:8632/ipp/print/" not in device:
        raise Failure(f"the queue does not point at the server: {device}")
    return device


def print_to(world, desktop, queue):
    """What any program does: lp of a 4 x 6 in PDF to the queue."""
    pdf = os.path.join(desktop.root, "label.pdf")
    if not os.path.exists(pdf):
        label_pdf(pdf)
    printed = world.cups_tool(["lp", "-d", queue, pdf])
    if printed.returncode != 0:
        raise Failure("lp failed: " + printed.stdout + printed.stderr)


def network_flow(desktop, world, printer, a11y):
    env = desktop.env
    app = a11y.application("BrevantoPrintColour", 20)
    window = a11y.find(app, "frame", "Brevanto Print Colour")
    # With no printer yet the window shows its first-run panel, whose button
    # stands for the sidebar's Add a Printer.
    add = a11y.find(window, "button", "Set Up a Printer")
    desktop.screenshot("empty-configuration")

    a11y.press(add)
    sheet = a11y.find(app, "dialog", "Set Up a Printer")
    desktop.screenshot("assistant-connection")
    choose(a11y, sheet, "A network printer by address")
    a11y.set_text(a11y.find(sheet, "text", "Address"), f"127.0.0.1:{printer.port}")
    cont = a11y.find(sheet, "button", "Continue")
    wait_for(lambda: a11y.enabled(cont), "Continue to be enabled with the address typed", 30)
    desktop.screenshot("assistant-address")

    # This edition drives colour label printers: ESC/Label, ZPL's colour
    # cousin, whose label formats carry the label's size in dots.
    next_step(a11y, sheet, "Printer", ("radio button", "A network printer by address"))
    a11y.choose(a11y.find(sheet, "combo box", "Make"), "Epson", env)
    a11y.choose(a11y.find(sheet, "combo box", "Model"), "CW-C6000Ae", env)
    a11y.find(sheet, "label", "Epson CW-C6000Ae")
    desktop.screenshot("assistant-printer")
    finish_assistant(a11y, desktop, app, sheet, ("label", "Epson CW-C6000Ae"), "Dock Labels")
    save_printer(a11y, desktop, world, window, "Dock_Labels")

    # Any program prints to the queue; the label reaches the printer in its
    # language at the label's size: 4 x 6 in at 600 dpi.
    print_to(world, desktop, "Dock_Labels")
    first = wait_for(lambda: printer.received(), "the label at the printer", 120)[0]
    size = label_size(first)
    if size != ((2400, 3600), (2400, 3600)):
        raise Failure(f"the label's format and page are {size}, not 2400 x 3600 dots: {first[:300]!r}")
    desktop.screenshot("label-printed")

    # The jobs view shows it completed.
    a11y.press(a11y.find(window, "button", "Jobs"))
    jobs = a11y.find(window, "list", "Jobs")
    card = a11y.find(jobs, "list item", match=lambda n: n.startswith("label.pdf") and "Dock Labels" in n, timeout=60)
    wait_for(lambda: card.name.endswith(", Completed"), "the job's card to say Completed", 60)
    desktop.screenshot("jobs")

    # Reprint on its card prints it again, as a new job.
    a11y.press(a11y.find(card, "button", "Reprint"))
    second = wait_for(lambda: printer.received()[1:], "the reprinted label at the printer", 120)[0]
    if label_size(second) != label_size(first):
        raise Failure(f"the reprint's label format and page are {label_size(second)}, not {label_size(first)}")
    wait_for(lambda: [c.name for c in a11y.find_all(jobs, "list item") if c.name.endswith(", Completed")][1:],
             "two completed jobs in the jobs view", 60)
    desktop.screenshot("reprinted")
    return app, window, jobs


def usb_flow(desktop, world, bus, a11y, app, window, jobs):
    """The same for a USB printer, plugged in while the assistant looks for
    one."""
    a11y.press(a11y.find(window, "button", "Add a Printer"))
    sheet = a11y.find(app, "dialog", "Set Up a Printer")
    a11y.find(sheet, "label", "Looking for USB printers… Plug the printer in and switch it on.")
    desktop.screenshot("usb-assistant-waiting")
    bus.plug_printer()
    choose(a11y, sheet, "CW-C6000Ae")
    desktop.screenshot("usb-assistant-found")
    next_step(a11y, sheet, "Printer", ("radio button", "CW-C6000Ae"))
    a11y.find(sheet, "label", "Detected Epson CW-C6000Ae from USB.")
    desktop.screenshot("usb-assistant-printer")
    finish_assistant(a11y, desktop, app, sheet, ("label", "Detected Epson CW-C6000Ae from USB."), "Colour Labels",
                     "usb-")
    save_printer(a11y, desktop, world, window, "Colour_Labels", "usb-")

    # The job reaches the server, which converts it and opens the plugged
    # printer for it: as far as the fake bus reaches (it has no device node
    # to open), so the card tells why it did not print.
    print_to(world, desktop, "Colour_Labels")
    a11y.press(a11y.find(window, "button", "Jobs"))
    card = a11y.find(jobs, "list item", match=lambda n: n.startswith("label.pdf") and "Colour Labels" in n,
                     timeout=120)
    wait_for(lambda: "Failed, Couldn't send to the printer, The USB printer could not be opened." in card.name,
             "the USB job's card to tell that the device could not be opened", 120)
    desktop.screenshot("usb-jobs")


def queue_of(world, name):
    """The queue's device line from lpstat, once it is there and accepting."""
    r = world.cups_tool(["lpstat", "-v", name])
    return r.stdout.strip() if r.returncode == 0 and r.stdout.strip() else None


def run_steps(desktop, make_world, desktop_env, app_argv, with_app=None):
    """Every step, on `desktop`: the world (cupsd and a system bus with the
    helper) from make_world(processes), the desktop started with
    desktop_env, the app started as app_argv, with_app(app process) called
    once it runs. The traceback of the first failure (None when all passed)
    and what the programs left to read. The desktop is closed at the end."""
    world = None
    app = None
    failed = None
    report = []
    try:
        wait_for(lambda: not port_answers(SERVER_PORT), f"port {SERVER_PORT} to be free", 60, 0.5)
        world = make_world(desktop.processes)
        printer = LabelPrinter()
        bus = USBBus(desktop.processes)
        desktop.start(dict(desktop_env, QT_QPA_PLATFORM="xcb"))
        desktop.watch_server(os.path.join(config_folder(desktop), "status.json"), server_program)
        import accessibility as a11y
        # The app (and the server it starts) on the USB bus of the test.
        app = desktop.start_app(app_argv, dict(desktop.env, **bus.env))
        if with_app:
            with_app(app)
        app_window = network_flow(desktop, world, printer, a11y)
        usb_flow(desktop, world, bus, a11y, *app_window)
    except Exception:
        failed = traceback.format_exc()
        report.append(desktop.failure_snapshot("BrevantoPrintColour"))
    finally:
        if app is not None:
            report.append("the app's output:\n" + desktop.stop_app(app))
        if desktop.env:
            stop_server(desktop)
            try:
                with open(os.path.join(config_folder(desktop), "server.log"), errors="replace") as f:
                    report.append("server.log:\n" + f.read()[-20000:])
            except OSError:
                pass
        if world:
            report.append("cupsd's error log:\n" + world.stop()[-10000:])
        desktop.close()
    return failed, report


def main(build, world_program):
    programs = os.path.join(build, "BrevantoPrintServer", "main")
    configure(os.path.join(programs, "BrevantoPrintUtility"), os.path.join(programs, "BrevantoPrintServer"))
    screenshots = os.path.join(build, "artifacts", "screenshots")
    for old in glob.glob(os.path.join(screenshots, "firsthour-*.png")):
        os.remove(old)
    desktop = Desktop(screenshots, "firsthour")

    def world(processes):
        w = World(processes, world_program)
        desktop_env["DBUS_SYSTEM_BUS_ADDRESS"] = w.env["DBUS_SYSTEM_BUS_ADDRESS"]
        return w
    desktop_env = {"BREVANTO_SERVER_PROGRAM": server_program}
    failed, report = run_steps(desktop, world, desktop_env, [app_program])
    if failed:
        print("\n".join(report) + "\n" + failed, file=sys.stderr)
        sys.exit(1)
    print("first hour: all steps passed")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
