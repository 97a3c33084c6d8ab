#!/usr/bin/python3
"""Installs the build into a scratch root (cmake --install with DESTDIR) and
checks what a desktop gets: every file in its place with its owner and mode,
the helper's activation file and bus policy accepted by a dbus-daemon of the
test's own (which then offers the helper for activation), the polkit action
well formed with its defaults, the systemd user unit and the desktop entry
pointing at the installed programs.

usage: install_layout.py BUILD_DIR PREFIX
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from packagechecks import check, failures, finish
import xml.etree.ElementTree as ET

build, prefix = sys.argv[1], sys.argv[2]


def install(root):
    env = dict(os.environ, DESTDIR=root)
    r = subprocess.run(["cmake", "--install", build], env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("cmake --install failed:\n" + r.stdout + r.stderr)


def expect_file(root, path, mode, executable=False):
    full = root + path
    try:
        st = os.lstat(full)
    except FileNotFoundError:
        failures.append(f"{path} is not installed")
        return None
    check(stat.S_ISREG(st.st_mode), f"{path} is not a regular file")
    check(stat.S_IMODE(st.st_mode) == mode, f"{path} has mode {oct(stat.S_IMODE(st.st_mode))}, not {oct(mode)}")
    if os.geteuid() == 0:
        check(st.st_uid == 0 and st.st_gid == 0, f"{path} is owned by {st.st_uid}:{st.st_gid}, not root")
    if executable:
        check(os.access(full, os.X_OK), f"{path} is not executable")
    return full


def expect_dir(root, path, mode):
    full = root + path
    if not os.path.isdir(full) or os.path.islink(full):
        failures.append(f"{path} is not an installed folder")
        return
    st = os.stat(full)
    check(stat.S_IMODE(st.st_mode) == mode, f"{path} has mode {oct(stat.S_IMODE(st.st_mode))}, not {oct(mode)}")
    if os.geteuid() == 0:
        check(st.st_uid == 0, f"{path} is not owned by root")


def bus_accepts(root, helper_program):
    """A system bus with the installed service folder and policy: it must
    start, and list the helper among the names it can activate."""
    services = root + prefix + "/share/dbus-1/system-services"
    policy = root + prefix + "/share/dbus-1/system.d/com.brevanto.print.helper.colour.conf"
    with tempfile.TemporaryDirectory() as d:
        socket = os.path.join(d, "system_bus_socket")
        conf = os.path.join(d, "system.conf")
        with open(conf, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
  </policy>
  <include>{policy}</include>
</busconfig>
""")
        daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address=1"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            address = daemon.stdout.readline().strip()
            if not address:
                daemon.wait(10)
                failures.append("dbus-daemon refused the installed files: " + daemon.stderr.read())
                return
            r = subprocess.run(["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
                                "--object-path", "/org/freedesktop/DBus", "--method",
                                "org.freedesktop.DBus.ListActivatableNames"],
                               capture_output=True, text=True, timeout=30)
            check("'com.brevanto.print.helper.colour'" in r.stdout,
                  "the bus does not offer the helper for activation: " + r.stdout + r.stderr)
        finally:
            daemon.terminate()
            daemon.wait(10)
    with open(root + prefix + "/share/dbus-1/system-services/com.brevanto.print.helper.colour.service") as f:
        lines = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    check(lines == ["[D-BUS Service]", "Name=com.brevanto.print.helper.colour", "Exec=" + helper_program,
                    "User=root"], f"activation file: {lines}")


def polkit_action(root):
    path = root + prefix + "/share/polkit-1/actions/com.brevanto.print.helper.colour.policy"
    try:
        tree = ET.parse(path)
    except (ET.ParseError, FileNotFoundError) as e:
        failures.append(f"polkit action: {e}")
        return
    r = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    check(r.returncode == 0, "xmllint: " + r.stderr)
    top = tree.getroot()
    check(top.tag == "policyconfig", "the polkit file is not a policyconfig")
    actions = {a.get("id"): a for a in top.findall("action")}
    action = actions.get("com.brevanto.print.helper.colour.manage-queues")
    if action is None:
        failures.append(f"polkit actions: {sorted(actions)}")
        return
    check(action.findtext("description"), "the polkit action has no description")
    check(action.findtext("message"), "the polkit action has no message")
    # The password prompt names the app as its windows do, in the languages
    # the app speaks (polkit's own names for them).
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    for tag in ("description", "message"):
        texts = {e.get(lang): e.text or "" for e in action.findall(tag)}
        check(sorted(k for k in texts if k) == ["de", "es", "fr", "it", "ja", "ko", "nl", "pt_BR", "ru", "zh_CN"],
              f"polkit {tag} languages: {sorted(k for k in texts if k)}")
        check(all("Brevanto Print Colour" in t for t in texts.values()), f"polkit {tag} without the app's name: {texts}")
    defaults = action.find("defaults")
    got = {k: defaults.findtext(k) for k in ("allow_any", "allow_inactive", "allow_active")} if defaults is not None else {}
    check(got == {"allow_any": "auth_admin", "allow_inactive": "auth_admin", "allow_active": "auth_admin_keep"},
          f"polkit defaults: {got}")


def main():
    root = tempfile.mkdtemp(prefix="brevanto-install-")
    try:
        install(root)
        bindir = prefix + "/bin"
        for program in ("BrevantoPrintServer", "BrevantoPrintNotifier", "BrevantoPrintUtility"):
            expect_file(root, f"{bindir}/{program}", 0o755, executable=True)
        helper = prefix + "/libexec/brevanto-print/BrevantoPrintHelper"
        expect_file(root, helper, 0o755, executable=True)
        share = prefix + "/share/brevanto-print"
        for resource in ("de.json", "ja.json", "zh-Hans.json", "SystemSymbols.json", "MaterialIcons-codepoints.txt",
                         "tabler.json", "phosphor.json", "simple-icons.json", "Tabler-Outlined.ttf",
                         "SimpleIcons-DISCLAIMER.md", "com.brevanto.print.utility.colour.svg"):
            expect_file(root, f"{share}/{resource}", 0o644)
        # Debian's Material Icons font, linked where the app looks for it.
        font = root + share + "/MaterialIcons-Regular.ttf"
        check(os.path.islink(font) and os.path.normpath(os.path.join(share, os.readlink(font)))
              == "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
              f"the Material Icons font is not a link to Debian's: {font}")
        expect_file(root, prefix + "/libexec/brevanto-print/brevanto-barcode-reader", 0o755, executable=True)
        for page in ("BrevantoPrintServer", "BrevantoPrintUtility", "BrevantoPrintNotifier"):
            expect_file(root, f"{prefix}/share/man/man1/{page}.1.gz", 0o644)
        expect_file(root, prefix + "/share/metainfo/com.brevanto.print.utility.colour.metainfo.xml", 0o644)
        expect_file(root, prefix + "/share/icons/hicolor/scalable/apps/com.brevanto.print.utility.colour.svg", 0o644)
        expect_file(root, prefix + "/share/icons/hicolor/48x48/apps/com.brevanto.print.utility.colour.png", 0o644)
        expect_file(root, prefix + "/share/doc/brevanto-print-colour/copyright", 0o644)
        check(os.path.isdir(root + share + "/BrevantoLocalisation_BrevantoLocalisation.bundle/Resources"),
              "the localisation bundle is not installed")
        leftovers = [os.path.join(d, f) for d, _, fs in os.walk(root + share) for f in fs
                     if f in (".copied",) or f.endswith(".new")]
        check(not leftovers, f"build-tree markers installed: {leftovers}")
        expect_file(root, prefix + "/share/dbus-1/system-services/com.brevanto.print.helper.colour.service", 0o644)
        expect_file(root, prefix + "/share/dbus-1/system.d/com.brevanto.print.helper.colour.conf", 0o644)
        expect_file(root, prefix + "/share/polkit-1/actions/com.brevanto.print.helper.colour.policy", 0o644)
        expect_dir(root, "/var/lib/brevanto-print/icons", 0o755)
        expect_file(root, prefix + "/lib/udev/rules.d/70-brevanto-print.rules", 0o644)

        unit = expect_file(root, prefix + "/lib/systemd/user/com.brevanto.print.server.colour.service", 0o644)
        if unit:
            with open(unit) as f:
                text = f.read()
            check(f"ExecStart={bindir}/BrevantoPrintServer\n" in text, "unit: " + text)
            check("WantedBy=default.target" in text, "unit: " + text)

        desktop = expect_file(root, prefix + "/share/applications/com.brevanto.print.utility.colour.desktop", 0o644)
        if desktop:
            with open(desktop) as f:
                entry = dict(l.strip().split("=", 1) for l in f if "=" in l)
            check(entry.get("Exec", "").split()[0] == "BrevantoPrintUtility", f"desktop Exec: {entry.get('Exec')}")
            check(set(filter(None, entry.get("MimeType", "").split(";"))) ==
                  {"x-scheme-handler/bvprint", "x-scheme-handler/brevantoprintcolour"},
                  f"desktop MimeType: {entry.get('MimeType')}")
            if shutil.which("desktop-file-validate"):
                r = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
                check(r.returncode == 0, "desktop-file-validate: " + r.stdout + r.stderr)

        bus_accepts(root, helper)
        polkit_action(root)

        # The installed programs run with the system's libraries alone.
        for name in ("BrevantoPrintServer", "BrevantoPrintUtility"):
            r = subprocess.run(["ldd", root + bindir + "/" + name], capture_output=True, text=True)
            check("not found" not in r.stdout, f"{name} lacks libraries: {r.stdout}")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    finish("installed layout as expected")


main()
