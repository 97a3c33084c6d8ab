#!/usr/bin/python3
"""The first hour (first_hour.py's steps) once more, against the Debian
package installed into the machine as a user gets it: in a mount namespace
of the test's own, with /usr, /etc and /var overlaid (so the machine itself
is left as it was), /run fresh, and the source, build and package trees
hidden under empty folders:

- dpkg installs the package (its dependencies must be there already);
- the machine's own system bus (dbus-daemon --system), which activates the
  installed helper from the installed activation file and bus policy, the
  real polkitd with the installed action, and cupsd on its usual socket;
- a user of its own in the sudo group, whose desktop runs the app started
  from the installed desktop entry's Exec line; polkit asks for the user's
  password, which pkttyagent, registered for the app, is given;
- the steps of the first hour, the installed server and barcode reader
  doing the printing;
- then removing the package removes the queues of this server and leaves
  others, the user's autostart entry no longer starts a program that is
  gone, and purging removes /var/lib/brevanto-print and leaves the user's
  configuration.

Screenshots: build/artifacts/screenshots/installed-firsthour-NN-<step>.png.

usage: installed_first_hour.py PACKAGE_DIR SOURCE_DIR BUILD_DIR
Exits 77 (skipped) when PACKAGE_DIR holds no package: run scripts/package.
"""
import glob
import os
import pty
import pwd
import grp
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

NAME = "brevanto-print-colour"
DESKTOP_ENTRY = "/usr/share/applications/com.brevanto.print.utility.colour.desktop"
USER, PASSWORD = "brevanto-firsthour", "labels-4x6-in"
OUR_DEVICES = "ipp://localhost:8632/ipp/print/"


def run(argv, **kw):
    r = subprocess.run(argv, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r.stdout


def outside(package_dir, source_dir, build_dir):
    debs = glob.glob(os.path.join(package_dir, f"{NAME}_*.deb"))
    if not debs:
        print(f"no package in {package_dir}: scripts/package makes it")
        sys.exit(77)
    # Short: the app's socket in the user's runtime folder, below it, must
    # stay within a socket address's 108 bytes.
    work = tempfile.mkdtemp(prefix="bvi-")
    os.chmod(work, 0o755)
    try:
        # The steps' own code is copied out: the source tree is hidden inside.
        tests = os.path.join(work, "tests")
        shutil.copytree(os.path.dirname(os.path.abspath(__file__)), tests,
                        ignore=shutil.ignore_patterns("__pycache__", "*.cpp"))
        # The package too: its folder is hidden as well.
        deb = shutil.copy(debs[0], work)
        shots = os.path.join(work, "shots")
        os.makedirs(shots, mode=0o777)
        os.chmod(shots, 0o777)
        trees = {os.path.realpath(p) for p in (package_dir, source_dir, build_dir)}
        hidden = [p for p in sorted(trees) if not any(p != q and p.startswith(q + os.sep) for q in trees)]
        r = subprocess.run(["unshare", "--mount", "--propagation", "private", "/usr/bin/python3",
                            os.path.join(tests, "installed_first_hour.py"), "--inside", deb, work, *hidden])
        screenshots = os.path.join(build_dir, "artifacts", "screenshots")
        os.makedirs(screenshots, exist_ok=True)
        for old in glob.glob(os.path.join(screenshots, "installed-firsthour-*.png")):
            os.remove(old)
        for shot in glob.glob(os.path.join(shots, "*.png")):
            shutil.copy(shot, screenshots)
        sys.exit(r.returncode)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def overlay_machine(work, hidden):
    """/usr, /etc and /var writable here only; /run empty; the trees of the
    build out of sight."""
    for top in ("/usr", "/etc", "/var"):
        layer = os.path.join(work, "overlay", top.strip("/"))
        os.makedirs(layer + "/upper")
        os.makedirs(layer + "/work")
        run(["mount", "-t", "overlay", "overlay", "-o",
             f"lowerdir={top},upperdir={layer}/upper,workdir={layer}/work", top])
    run(["mount", "-t", "tmpfs", "-o", "mode=0755", "brevanto-run", "/run"])
    for tree in hidden:
        run(["mount", "-t", "tmpfs", "-o", "size=1m", "brevanto-hidden", tree])
        if os.listdir(tree):
            raise RuntimeError(f"{tree} is still visible")


def wait(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what}")


def system_bus_has(name):
    r = subprocess.run(["gdbus", "call", "--system", "--dest", "org.freedesktop.DBus", "--object-path",
                        "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                       capture_output=True, text=True)
    return r.returncode == 0 and "true" in r.stdout


def start_services(daemons):
    """The machine's system bus, polkitd and cupsd, as a booted desktop has
    them (cupsd on its socket only: the machine's own cupsd may hold
    port 631)."""
    os.makedirs("/run/dbus")
    daemons.append(subprocess.Popen(["dbus-daemon", "--system", "--nofork", "--nopidfile"]))
    wait(lambda: os.path.exists("/run/dbus/system_bus_socket"), "the system bus")
    daemons.append(subprocess.Popen(["/usr/lib/polkit-1/polkitd", "--no-debug"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL))
    wait(lambda: system_bus_has("org.freedesktop.PolicyKit1"), "polkitd on the system bus")
    with open("/etc/cups/cupsd.conf") as f:
        conf = f.read()
    conf = re.sub(r"(?m)^(Listen localhost:631|Port 631|Browsing Yes|IdleExitTimeout .*)$", "", conf)
    with open("/etc/cups/cupsd.conf", "w") as f:
        f.write(conf + "\nBrowsing No\n")
    os.makedirs("/run/cups", exist_ok=True)
    daemons.append(subprocess.Popen(["cupsd", "-f"]))
    wait(lambda: subprocess.run(["lpstat", "-r"], capture_output=True, text=True).stdout.startswith(
        "scheduler is running"), "cupsd")


def add_user(work):
    home = os.path.join(work, "home")
    run(["useradd", "--create-home", "--home-dir", home, "--groups", "sudo,lp", "--shell", "/bin/sh", USER])
    subprocess.run(["chpasswd"], input=f"{USER}:{PASSWORD}\n", text=True, check=True)
    return pwd.getpwnam(USER)


def exec_line():
    """The program and arguments of the installed desktop entry's Exec line,
    without its field codes, the program found on the PATH as a launcher
    finds it."""
    with open(DESKTOP_ENTRY) as f:
        line = next(l for l in f if l.startswith("Exec="))
    words = [w for w in line.strip()[len("Exec="):].split() if not w.startswith("%")]
    program = shutil.which(words[0], path="/usr/local/bin:/usr/bin:/bin")
    if not program:
        raise RuntimeError(f"the desktop entry's program {words[0]} is not on the PATH")
    return [program, *words[1:]]


class PasswordAgent:
    """pkttyagent for the app's process on a terminal of its own: it is asked
    when polkit wants the user's password, which it is then given."""

    def __init__(self, app_pid):
        self.asked = 0
        self.output = ""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv("/usr/bin/pkttyagent", ["pkttyagent", "--process", str(app_pid)])
        threading.Thread(target=self.answer, daemon=True).start()

    def answer(self):
        while True:
            try:
                data = os.read(self.fd, 4096).decode(errors="replace")
            except OSError:
                return
            if not data:
                return
            self.output += data
            if re.search(r"Password:\s*$", self.output):
                self.asked += 1
                self.output += "\n"
                os.write(self.fd, (PASSWORD + "\n").encode())

    def stop(self):
        try:
            os.kill(self.pid, 15)
            os.waitpid(self.pid, 0)
        except OSError:
            pass


class SystemWorld:
    """The machine's cupsd, as the first hour's steps use it."""

    @staticmethod
    def cups_tool(argv):
        return subprocess.run(argv, capture_output=True, text=True, timeout=60)

    @staticmethod
    def stop():
        return ""


def desktop_side(work, user):
    """The user's part, run as that user: the first hour with the installed
    programs. Writes the desktop's home to work/t/user-home for the checks
    after removal."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import first_hour
    from desktopsession import Desktop
    app_argv = exec_line()
    first_hour.configure(app_argv[0], "/usr/bin/BrevantoPrintServer")
    desktop = Desktop(os.path.join(work, "shots"), "installed-firsthour", keep=True)
    with open(os.path.join(work, "t", "user-home"), "w") as f:
        f.write(os.path.join(desktop.root, "home"))
    agents = []

    def with_app(app):
        agents.append(PasswordAgent(app.pid))

    try:
        failed, report = first_hour.run_steps(desktop, lambda processes: SystemWorld(),
                                              {"PATH": "/usr/local/bin:/usr/bin:/bin", "USER": user.pw_name,
                                               "LOGNAME": user.pw_name}, app_argv, with_app)
        if not failed and not (agents and agents[0].asked):
            failed = "polkit never asked for the password through pkttyagent"
    finally:
        for agent in agents:
            report.append("pkttyagent:\n" + agent.output)
            agent.stop()
    if failed:
        print("\n".join(report) + "\n" + failed, file=sys.stderr)
        return 1
    return 0


def as_user(user, work):
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.setgroups([g.gr_gid for g in grp.getgrall() if user.pw_name in g.gr_mem] + [user.pw_gid])
            os.setgid(user.pw_gid)
            os.setuid(user.pw_uid)
            # The desktop's folder (kept for the checks after removal) in the
            # test's folder, which goes at the end.
            os.environ.update({"HOME": user.pw_dir, "USER": user.pw_name, "LOGNAME": user.pw_name,
                               "PATH": "/usr/local/bin:/usr/bin:/bin", "TMPDIR": os.path.join(work, "t")})
            os.chdir(user.pw_dir)
            code = desktop_side(work, user)
        except BaseException:
            import traceback
            traceback.print_exc()
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(code)
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])


def our_queues():
    out = subprocess.run(["lpstat", "-v"], capture_output=True, text=True, env=dict(os.environ, LC_ALL="C")).stdout
    return [line for line in out.splitlines() if OUR_DEVICES in line]


def autostart_starts_missing(home):
    """Autostart entries that a session would start although their program
    is gone: no TryExec, or a TryExec that is there, with an Exec that is
    not."""
    bad = []
    for entry in glob.glob(os.path.join(home, ".config/autostart/*.desktop")):
        with open(entry) as f:
            keys = dict(l.rstrip("\n").split("=", 1) for l in f if "=" in l)
        try_exec = keys.get("TryExec")
        program = keys.get("Exec", "").split()[0].strip('"') if keys.get("Exec") else ""
        if try_exec and not os.path.exists(try_exec):
            continue
        if program and not os.path.exists(program):
            bad.append(f"{entry}: {keys}")
    return bad


def inside(deb, work, hidden):
    failures = []
    daemons = []
    overlay_machine(work, hidden)
    try:
        installed = subprocess.run(["dpkg", "-i", deb], capture_output=True, text=True)
        if installed.returncode != 0:
            print(f"dpkg -i failed:\n{installed.stdout}{installed.stderr}", file=sys.stderr)
            return 1
        start_services(daemons)
        user = add_user(work)
        os.makedirs(os.path.join(work, "t"))
        os.chmod(os.path.join(work, "t"), 0o1777)
        # A queue that is not this server's, which removal must leave.
        run(["lpadmin", "-p", "Office", "-v", "socket://192.0.2.1:9100"])
        if as_user(user, work) != 0:
            failures.append("the first hour with the installed package failed (above)")
        else:
            if len(our_queues()) != 2:
                failures.append(f"expected the two queues of the first hour: {our_queues()}")
        with open(os.path.join(work, "t", "user-home")) as f:
            home = f.read().strip()
        config = os.path.join(home, ".local/share/Brevanto/BrevantoPrintColour/printers.json")

        removed = subprocess.run(["dpkg", "-r", NAME], capture_output=True, text=True)
        if removed.returncode != 0:
            failures.append(f"dpkg -r failed: {removed.stdout}{removed.stderr}")
        if our_queues():
            failures.append(f"removal left queues of this server: {our_queues()}")
        if "Office" not in subprocess.run(["lpstat", "-v"], capture_output=True, text=True).stdout:
            failures.append("removal removed a queue of another printer")
        if os.path.exists("/usr/bin/BrevantoPrintServer"):
            failures.append("removal left the server")
        if not glob.glob(os.path.join(home, ".config/autostart/*.desktop")):
            failures.append("the app wrote no autostart entry (no user manager runs here)")
        failures += [f"an autostart entry starts a missing program: {b}" for b in autostart_starts_missing(home)]

        purged = subprocess.run(["dpkg", "-P", NAME], capture_output=True, text=True)
        if purged.returncode != 0:
            failures.append(f"dpkg -P failed: {purged.stdout}{purged.stderr}")
        if os.path.exists("/var/lib/brevanto-print"):
            failures.append("purge left /var/lib/brevanto-print")
        if not os.path.exists(config):
            failures.append("removal or purge touched the user's configuration")
    finally:
        for daemon in reversed(daemons):
            daemon.terminate()
            try:
                daemon.wait(15)
            except subprocess.TimeoutExpired:
                daemon.kill()
    if failures:
        print("\n".join(failures), file=sys.stderr)
        return 1
    print("installed first hour: all steps passed; removal and purge clean")
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--inside":
        sys.exit(inside(sys.argv[2], sys.argv[3], sys.argv[4:]))
    outside(*sys.argv[1:4])
