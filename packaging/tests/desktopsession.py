"""A desktop of the test's own for driving the real programs from outside:
a temporary home, a session bus, an Xvfb display with the accessibility bus
on it, screenshots of the screen, and waiting on conditions.

Every process is started here and stopped by its own pid.
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # A test killed on its time-out takes its daemons along.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


# Run detached by Desktop.watch_server: waits until the test's end of a pipe
# closes (however the test ended), then stops the server that status.json
# names if it still runs that program, and removes the desktop's folder
# (none given: kept).
_WATCHDOG = r"""
import json, os, signal, shutil, sys, time
fd, status_file, program, root = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
if os.fork():
    os._exit(0)
while os.read(fd, 1):
    pass
def running():
    try:
        pid = json.load(open(status_file)).get("pid")
        if isinstance(pid, int) and pid > 0 and os.path.realpath(os.readlink(f"/proc/{pid}/exe")) == program:
            return pid
    except Exception:
        pass
    return None
pid = running()
if pid:
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 15
    while running() == pid and time.monotonic() < deadline:
        time.sleep(0.1)
    if running() == pid:
        os.kill(pid, signal.SIGKILL)
if root:
    shutil.rmtree(root, ignore_errors=True)
"""


class Failure(Exception):
    pass


def wait_for(condition, what, timeout=60.0, interval=0.1):
    """The condition's first true value, polled until the time-out (generous:
    the machine may be loaded), or a Failure naming what was awaited."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as e:  # an accessible that went away meanwhile, a file half written
            last_error = e
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Failure(f"timed out waiting for {what}{detail}")
        time.sleep(interval)


class Processes:
    """Started processes, stopped in reverse order: SIGTERM, then SIGKILL."""

    def __init__(self):
        self.started = []

    def start(self, argv, name, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        p = subprocess.Popen(argv, preexec_fn=_die_with_parent, **kwargs)
        self.started.append((name, p))
        return p

    def stop(self, p, limit=15.0):
        if p.poll() is not None:
            return
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(limit)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait(10)

    def stop_all(self):
        for _, p in reversed(self.started):
            self.stop(p)
        self.started.clear()


class Desktop:
    """HOME and the XDG folders in a temporary folder (nothing configured), a
    session bus, an X display and the accessibility bus with its registry.
    `env` is what programs started on this desktop get; the calling process
    takes the display and bus variables too, so that pyatspi, imported after
    start(), talks to this desktop."""

    def __init__(self, screenshots, prefix, keep=False, screen="1280x900"):
        """keep: the desktop's folder (its home) stays after close(), for a
        caller that looks at what the programs left there. screen: the
        display's size in pixels."""
        self.root = tempfile.mkdtemp(prefix="brevanto-firsthour-")
        self.keep = keep
        self.screenshots = screenshots
        self.prefix = prefix
        self.processes = Processes()
        self.shots = 0
        self.env = {}
        self.screen = screen

    def start(self, extra_env):
        home = os.path.join(self.root, "home")
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "QT_", "AT_SPI"))}
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("CUPS_SERVER", None)
        env.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local/state"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "LANGUAGE": "en",
        })
        env.update(extra_env)

        session = self.processes.start(
            ["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + os.path.join(self.root, "session_bus"),
             "--print-address=1"], "session bus", stdout=subprocess.PIPE, env=env, text=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = session.stdout.readline().strip()
        if not env["DBUS_SESSION_BUS_ADDRESS"]:
            raise Failure("the session bus did not start")

        # -displayfd: Xvfb picks a free display itself, safe against other
        # tests starting theirs at the same moment.
        read_end, write_end = os.pipe()
        self.processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen + "x24", "-nolisten", "tcp",
                              "-noreset"], "Xvfb", pass_fds=(write_end,), env=env, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as r:
            number = r.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        env["DISPLAY"] = ":" + number

        # Qt 6.4 finds the accessibility bus only through the session bus,
        # and only while a screen reader is said to be on: an address it is
        # handed (AT_SPI_BUS_ADDRESS, or the launcher's property on the X
        # root window) connects it before it listens for the connection, so
        # it never registers. The launcher is kept off the display for that.
        launcher_env = {k: v for k, v in env.items() if k != "DISPLAY"}
        self.processes.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"],
                             "accessibility bus", env=launcher_env)
        wait_for(lambda: self.name_has_owner(env, "org.a11y.Bus"), "the accessibility bus launcher", 30)
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                        "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "ScreenReaderEnabled",
                        "<true>"], env=env, check=True, capture_output=True, timeout=30)
        address = wait_for(lambda: self.a11y_address(env), "the accessibility bus's address", 30)
        self.processes.start(["/usr/libexec/at-spi2-registryd"], "accessibility registry",
                             env=dict(env, AT_SPI_BUS_ADDRESS=address))
        wait_for(lambda: self.name_has_owner(dict(env, DBUS_SESSION_BUS_ADDRESS=address), "org.a11y.atspi.Registry"),
                 "the accessibility registry", 30)
        self.env = env
        # This process is the assistive technology: pyatspi, imported after
        # this, talks to this desktop.
        os.environ.update({"DISPLAY": env["DISPLAY"], "DBUS_SESSION_BUS_ADDRESS": env["DBUS_SESSION_BUS_ADDRESS"],
                           "AT_SPI_BUS_ADDRESS": address,
                           # How its logical pixels map to the screen's.
                           "QT_SCALE_FACTOR": env.get("QT_SCALE_FACTOR", "1")})

    @staticmethod
    def name_has_owner(env, name):
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                           env=env, capture_output=True, text=True)
        return r.returncode == 0 and "true" in r.stdout

    @staticmethod
    def a11y_address(env):
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                            "--method", "org.a11y.Bus.GetAddress"], env=env, capture_output=True, text=True)
        if r.returncode != 0:
            return None
        # ('unix:path=/tmp/...,guid=...',)
        return r.stdout.strip().strip("(),'")

    def watch_server(self, status_file, program):
        """A program the app starts in a session of its own is nobody's
        child here: a watchdog outside the test's process tree stops it
        (by the pid in `status_file`) once the test has ended, however it
        ended."""
        read_end, self._watchdog_pipe = os.pipe()
        starter = subprocess.Popen([sys.executable, "-c", _WATCHDOG, str(read_end), status_file,
                                    os.path.realpath(program), "" if self.keep else self.root],
                                   pass_fds=(read_end,),
                                   start_new_session=True, stdin=subprocess.DEVNULL)
        starter.wait()
        os.close(read_end)

    def start_app(self, argv, env):
        """Starts the program under test. Its output goes into a file, not a
        pipe: a pipe read only at the end fills up and stops the program at
        its next warning."""
        self._app_output = tempfile.TemporaryFile(dir=self.root)
        return self.processes.start(argv, "the app", env=env, stdout=self._app_output, stderr=subprocess.STDOUT)

    def stop_app(self, app):
        """Stops the program start_app started; what it wrote."""
        self.processes.stop(app)
        self._app_output.seek(0)
        text = self._app_output.read().decode(errors="replace")
        self._app_output.close()
        return text

    def failure_snapshot(self, app_name):
        """After a failure: a screenshot, and the program's accessible tree
        (empty when the desktop never came up)."""
        try:
            self.screenshot("failed")
            import accessibility
            return "the app's accessible tree:\n" + accessibility.tree(accessibility.application(app_name, 5))
        except Exception:
            return ""

    def screenshot(self, step):
        """The whole screen as build/artifacts/screenshots/<prefix>-NN-<step>.png."""
        self.shots += 1
        os.makedirs(self.screenshots, exist_ok=True)
        path = os.path.join(self.screenshots, f"{self.prefix}-{self.shots:02d}-{step}.png")
        r = subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", path],
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            raise Failure(f"screenshot {path} failed: {r.stderr}")
        return path

    def close(self):
        self.processes.stop_all()
        if getattr(self, "_watchdog_pipe", None) is not None:
            os.close(self._watchdog_pipe)
            self._watchdog_pipe = None
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)


def run_app_scenario(screenshots, prefix, argv, scenario, passed, prepare=None, extra_env=None, screen="1280x900"):
    """Starts the app (`argv`) on a desktop of its own, without a server
    (its agent pointed at a program that is not one), and runs
    `scenario(a11y, desktop, application, problems)` on it (a display of
    `screen` pixels, `extra_env` added to the app's environment): a Failure it
    raises or a problem it notes fails the test, with a screenshot, the
    app's accessible tree and its output. `prepare(desktop)` runs before the
    app starts (to write its configuration). Exits 1 on failure, else prints
    `passed`."""
    import glob
    import traceback
    for old in glob.glob(os.path.join(screenshots, prefix + "-*.png")):
        os.remove(old)
    desktop = Desktop(screenshots, prefix, screen=screen)
    app = None
    failed = None
    problems = []
    report = []
    try:
        # The machine's own cupsd (CI starts one for the road tests) is not this
        # desktop's: a Save here must not leave a queue in it for the other tests
        # to find, so CUPS is a socket that is not there.
        desktop.start(dict({"QT_QPA_PLATFORM": "xcb", "BREVANTO_SERVER_PROGRAM": "/bin/false",
                            "CUPS_SERVER": os.path.join(desktop.root, "no-cupsd.sock")}, **(extra_env or {})))
        if prepare is not None:
            prepare(desktop)
        import accessibility as a11y
        app = desktop.start_app(argv, desktop.env)
        application = a11y.application("BrevantoPrintColour", 30)
        scenario(a11y, desktop, application, problems)
        if problems:
            raise Failure("faults:\n  " + "\n  ".join(problems))
    except Exception:
        failed = traceback.format_exc()
        if problems and not failed.rstrip().endswith(problems[-1]):
            failed += "and before it:\n  " + "\n  ".join(problems) + "\n"
        report.append(desktop.failure_snapshot("BrevantoPrintColour"))
    finally:
        if app is not None:
            report.append("the app's output:\n" + desktop.stop_app(app)[-20000:])
        desktop.close()
    if failed:
        print("\n".join(report) + "\n" + failed, file=sys.stderr)
        sys.exit(1)
    print(passed)
