#!/usr/bin/python3
"""Checks the Debian package as `scripts/package` makes it, as a Debian
maintainer would before an upload:

- lintian finds no error and no warning;
- its dependencies are the libraries the programs link and what they run,
  its recommendations what features need at run time;
- the AppStream metadata and the desktop entry validate; the app's icon is
  in hicolor (scalable and the usual sizes), the manual pages and the
  copyright file are there;
- no installed file holds a path of the tree it was built in;
- the installed server, run with the source and build trees out of sight in a
  mount namespace of its own, reads a job's barcodes with the installed
  barcode reader;
- the udev rule grants a label printer of the catalogue and a device with a
  printer interface, and neither a scanner of the same maker nor a network
  adapter (`udevadm test` on umockdev's devices);
- dpkg installs it into a scratch root (chrootless, so its maintainer
  scripts change only that root), installs it again over what users and the
  helper left, removes and purges it.

usage: debian_package.py PACKAGE_DIR SOURCE_DIR
Exits 77 (skipped) when PACKAGE_DIR holds no package: run scripts/package.
"""
import glob
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packagechecks import check, failures, finish  # noqa: E402

package_dir, source_dir = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
NAME = "brevanto-print-colour"
APP_ID = "com.brevanto.print.utility.colour"


def run(argv, **kw):
    r = subprocess.run(argv, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r.stdout


def dpkg(root, *args):
    return run(["dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends", "--log=/dev/null",
                *args])


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True).stdout.strip()


def relations(text):
    """Depends or Recommends as a list of alternatives' package names."""
    return [[re.sub(r"\s*\(.*\)", "", alt).strip() for alt in group.split("|")]
            for group in text.split(",") if group.strip()]


def control(deb):
    depends = relations(field(deb, "Depends"))
    names = {alt for group in depends for alt in group}
    for lib in ("libqt6widgets6", "libqt6gui6", "libpoppler-glib8", "libcups2", "libglib2.0-0", "libusb-1.0-0",
                "libzxing2", "libsecret-1-0", "libavahi-client3", "libheif1", "libgdk-pixbuf-2.0-0"):
        check(lib in names, f"Depends lacks the linked library {lib}: {depends}")
    for needed in ("cups-client", "dbus", "polkitd", "libqt6svg6", "fonts-material-design-icons-iconfont"):
        check(needed in names, f"Depends lacks {needed}: {depends}")
    for unused in ("libqt6sql6-sqlite", "qt6-qpa-plugins", "cups-daemon", "libnotify4"):
        check(unused not in names, f"Depends names {unused}, which nothing needs: {depends}")
    recommends = relations(field(deb, "Recommends"))
    for wanted in ("cups", "avahi-daemon", "curl", "gnome-keyring"):
        check(any(wanted in group for group in recommends), f"Recommends lacks {wanted}: {recommends}")
    description = field(deb, "Description").splitlines()
    check(len(description) > 3, f"no extended description: {description}")
    check(field(deb, "Package") == NAME, "package name")

    listing = run(["dpkg-deb", "-c", deb]).splitlines()
    not_root = [line for line in listing if line.split()[1] != "root/root"]
    check(not not_root, f"entries not owned by root: {not_root[:5]}")


def lintian(deb):
    r = subprocess.run(["lintian", "--no-tag-display-limit", deb], capture_output=True, text=True)
    tags = [line for line in r.stdout.splitlines() if re.match(r"^[EW]: ", line)]
    check(not tags, "lintian:\n" + "\n".join(tags))
    check(r.returncode == 0 or tags, f"lintian failed ({r.returncode}): {r.stderr}")


def contents(root):
    """What lands on the machine: metadata, icons, manuals, no build paths."""
    share = root + "/usr/share"
    metainfo = f"{share}/metainfo/{APP_ID}.metainfo.xml"
    r = subprocess.run(["appstreamcli", "validate", "--no-net", "--explain", metainfo], capture_output=True, text=True)
    check(r.returncode == 0, "appstreamcli validate: " + r.stdout + r.stderr)
    desktop = f"{share}/applications/{APP_ID}.desktop"
    r = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
    check(r.returncode == 0 and not r.stdout.strip(), "desktop-file-validate: " + r.stdout + r.stderr)
    with open(desktop) as f:
        entry = dict(line.strip().split("=", 1) for line in f if "=" in line)
    check(entry.get("Icon") == APP_ID, f"the desktop entry's icon: {entry.get('Icon')}")
    with open(metainfo) as f:
        check(f"<name>{entry.get('Name')}</name>" in f.read(), "the AppStream name is not the desktop entry's")

    check(os.path.isfile(f"{share}/icons/hicolor/scalable/apps/{APP_ID}.svg"), "no scalable icon")
    for size in (16, 24, 32, 48, 64, 128, 256, 512):
        png = f"{share}/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"
        try:
            with open(png, "rb") as f:
                head = f.read(24)
            got = (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))
            check(head[:8] == b"\x89PNG\r\n\x1a\n" and got == (size, size), f"{png}: {got}")
        except OSError:
            failures.append(f"no {size} px icon")
    for page in ("BrevantoPrintServer", "BrevantoPrintUtility", "BrevantoPrintNotifier"):
        check(os.path.isfile(f"{share}/man/man1/{page}.1.gz"), f"no manual page for {page}")
    with open(f"{share}/doc/{NAME}/copyright") as f:
        copyright_text = f.read()
    check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
          "the copyright file is not machine-readable")
    for shipped in ("Tabler-*", "Phosphor-*", "SimpleIcons*", "MaterialIcons-codepoints.txt"):
        check(f"usr/share/brevanto-print/{shipped}" in copyright_text, f"the copyright file leaves out {shipped}")
    check("trademark" in copyright_text, "the copyright file has no trademark note for Simple Icons")
    check(os.path.isfile(root + "/usr/libexec/brevanto-print/brevanto-barcode-reader"), "no barcode reader")
    font = root + "/usr/share/brevanto-print/MaterialIcons-Regular.ttf"
    check(os.path.islink(font) and not os.readlink(font).startswith("/"), "the Material Icons font is not a link")

    build_paths = [p.encode() for p in {source_dir, package_dir}]
    holding = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            if any(p in data for p in build_paths):
                holding.append(path[len(root):])
    check(not holding, f"installed files hold a path of the build: {holding}")


def readers_of(pid, reader):
    """Processes started by `pid` that run the program `reader`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            if ppid == pid and os.path.realpath(f"/proc/{entry}/exe") == reader:
                found.append(int(entry))
        except (OSError, ValueError, IndexError):
            pass
    return found


def barcode_pdf(path):
    """A 4 x 6 in page with a Code 128 symbol, as zint draws it."""
    png = path + ".png"
    run(["zint", "-b", "20", "--scale", "4", "-d", "BREVANTO-0001", "-o", png])
    import cairo
    image = cairo.ImageSurface.create_from_png(png)
    surface = cairo.PDFSurface(path, 288, 432)
    cr = cairo.Context(surface)
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    cr.translate(24, 100)
    cr.scale(240 / image.get_width(), 240 / image.get_width())
    cr.set_source_surface(image, 0, 0)
    cr.paint()
    surface.finish()


def installed_server_reads_barcodes(work, root):
    """The extracted package's server, run where neither the source nor the
    build tree can be seen, prints a label with a barcode to a folder: the
    barcode reader it started for the job's archive is the installed one."""
    home = os.path.join(work, "home")
    config = os.path.join(home, ".local/share/Brevanto/BrevantoPrintColour")
    jobs = os.path.join(work, "jobs")
    os.makedirs(config)
    os.makedirs(jobs)
    with open(os.path.join(config, "printers.json"), "w") as f:
        json.dump({"version": 1, "printers": [{
            "id": "folder", "name": "Folder", "connectionType": "RawToFile", "deviceURI": jobs,
            "make": "Zebra", "model": "GK420d", "language": "ZPL", "resolution": [203, 203],
            "sizes": [{"id": "4x6", "name": "4 x 6 in", "width": 10160, "height": 15240}]}]}, f)
    pdf = os.path.join(work, "label.pdf")
    barcode_pdf(pdf)
    # A folder inside another is hidden with it.
    hidden = [p for p in sorted({source_dir, package_dir})
              if not any(p != q and p.startswith(q + os.sep) for q in (source_dir, package_dir))]
    mounts = " && ".join(f"mount -t tmpfs -o size=1m brevanto-hidden '{p}'" for p in hidden)
    server_program = root + "/usr/bin/BrevantoPrintServer"
    script = f"{mounts} && for p in {' '.join(hidden)}; do [ -z \"$(ls -A \"$p\")\" ] || exit 9; done && " \
             f"exec '{server_program}' --port 0 --log-stderr"
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_DATA_HOME": os.path.join(home, ".local/share"),
           "XDG_CONFIG_HOME": os.path.join(home, ".config"), "LANG": "C.UTF-8"}
    log = open(os.path.join(work, "server.out"), "w+")
    server = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c", script], env=env,
                              stdout=log, stderr=subprocess.STDOUT)
    reader = os.path.realpath(root + "/usr/libexec/brevanto-print/brevanto-barcode-reader")
    try:
        # The server takes a port of the system's choosing and names it once
        # it listens there: a port picked here and let go could be another
        # test's listener by the time the server starts.
        port = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and server.poll() is None and port is None:
            log.seek(0)
            named = re.search(r"ipp://localhost:(\d+)/ipp/print\n", log.read())
            if named:
                port = int(named.group(1))
            else:
                time.sleep(0.1)
        if port is None:
            log.seek(0)
            failures.append(f"the installed server did not start ({server.poll()}): {log.read()[-3000:]}")
            return
        uri = f"ipp://localhost:{port}/ipp/print/folder"
        sent = subprocess.run(["ipptool", "-V", "2.0", "-tf", pdf, uri, "/usr/share/cups/ipptool/print-job.test"],
                              capture_output=True, text=True, timeout=60)
        check(sent.returncode == 0, "ipptool print-job: " + sent.stdout[-2000:] + sent.stderr)
        seen = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not (seen and glob.glob(os.path.join(jobs, "*"))):
            seen = seen or readers_of(server.pid, reader)
            time.sleep(0.1)
        check(glob.glob(os.path.join(jobs, "*")), "the job did not reach the folder printer")
        log.seek(0)
        check(seen, f"the installed server started no {reader}: {log.read()[-3000:]}")
    finally:
        server.terminate()
        try:
            server.wait(15)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        log.close()


# A device of the bus, in umockdev's description: (vendor, product, device
# class, interface classes). The interfaces go into the configuration
# descriptor udev's usb_id reads, from which ID_USB_INTERFACES comes.
def usb_device(vendor, product, device_class, interfaces):
    config = b""
    for number, cls in enumerate(interfaces):
        config += bytes([9, 4, number, 0, 0, cls, 1, 2, 0])
    config = bytes([9, 2, 9 + len(config), 0, len(interfaces), 1, 0, 0x80, 50]) + config
    device = bytes([18, 1, 0, 2, device_class, 0, 0, 64, vendor & 0xFF, vendor >> 8, product & 0xFF, product >> 8,
                    0, 1, 1, 2, 3, 1])
    return f"""P: /devices/pci0000:00/usb1/1-2
N: bus/usb/001/005
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: BUSNUM=001
E: DEVNUM=005
A: idVendor={vendor:04x}
A: idProduct={product:04x}
A: bDeviceClass={device_class:02x}
A: busnum=1
A: devnum=5
H: descriptors={(device + config).hex()}
"""


UDEV_CASES = [
    # (what, device, granted)
    ("a Brother QL-820NWB (vendor class, in the catalogue)", usb_device(0x04F9, 0x209D, 0x00, [0xFF]), True),
    ("a DYMO LabelWriter 450", usb_device(0x0922, 0x0020, 0x00, [0xFF]), True),
    ("a printer-class device of any maker", usb_device(0x1234, 0x5678, 0x07, []), True),
    ("a printer interface on a composite device", usb_device(0x1234, 0x5679, 0x00, [0x07, 0x08]), True),
    ("a Brother scanner", usb_device(0x04F9, 0x0248, 0x00, [0xFF, 0x08]), False),
    ("a Realtek network adapter", usb_device(0x0BDA, 0x8153, 0x00, [0xFF]), False),
    ("an Epson scanner", usb_device(0x04B8, 0x0142, 0x00, [0xFF]), False),
    ("a Zebra device of an id the catalogue does not list", usb_device(0x0A5F, 0x7777, 0x00, [0xFF]), False),
]


def udev_rule(work, root):
    """udevadm test of each device with the installed rule in place of the
    machine's own rules folder (a mount namespace of its own): the rule
    tags the granted ones for the logged-in user, and only those."""
    rules = os.path.join(work, "rules.d")
    os.makedirs(rules)
    shutil.copy(root + "/usr/lib/udev/rules.d/70-brevanto-print.rules", rules)
    empty = os.path.join(work, "no-rules.d")
    os.makedirs(empty)
    for what, description, granted in UDEV_CASES:
        for folder, expect in ((rules, granted), (empty, False)):
            device = os.path.join(work, "device.umockdev")
            with open(device, "w") as f:
                f.write(description)
            script = (f"mount --bind '{folder}' /etc/udev/rules.d && exec umockdev-run -d '{device}' -- "
                      "udevadm test /sys/devices/pci0000:00/usb1/1-2")
            r = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
                               capture_output=True, text=True, timeout=60)
            tags = re.search(r"^CURRENT_TAGS=(.*)$", r.stdout + r.stderr, re.M)
            if not tags:
                failures.append(f"udevadm test of {what} gave no tags ({r.returncode}): {r.stdout[-1500:]}{r.stderr}")
                continue
            check((":uaccess:" in tags.group(1)) == expect,
                  f"{what}: tags {tags.group(1)} {'with' if folder == rules else 'without'} the rule")


def install_remove_purge(work, deb):
    root = work + "/dpkg-root"
    admin = root + "/var/lib/dpkg"
    for d in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, d))
    for f in ("status", "available"):
        open(os.path.join(admin, f), "w").close()

    dpkg(root, "-i", deb)
    for program in ("BrevantoPrintServer", "BrevantoPrintNotifier", "BrevantoPrintUtility"):
        check(os.access(f"{root}/usr/bin/{program}", os.X_OK), f"{program} not installed")
    for script in ("postinst", "prerm", "postrm"):
        path = f"{admin}/info/{NAME}.{script}"
        check(os.path.exists(path) and stat.S_IMODE(os.stat(path).st_mode) == 0o755,
              f"maintainer script {script} missing or not 0755")
    icons = root + "/var/lib/brevanto-print/icons"
    check(os.path.isdir(icons) and stat.S_IMODE(os.stat(icons).st_mode) == 0o755, "icon folder")
    check("install ok installed" in run(["dpkg-query", "--root=" + root, "-W", "-f=${Status}", NAME]),
          "not installed per dpkg")

    # What the helper and a user left survives a second install.
    with open(icons + "/P1.png", "wb") as f:
        f.write(b"\x89PNG")
    config = root + "/home/user/.local/share/Brevanto/BrevantoPrintColour"
    os.makedirs(config)
    with open(config + "/printers.json", "w") as f:
        f.write('{"printers": []}')
    dpkg(root, "-i", deb)
    check(os.path.exists(icons + "/P1.png"), "a second install lost the helper's icons")
    check(os.path.exists(config + "/printers.json"), "a second install lost the user's configuration")

    dpkg(root, "-r", NAME)
    check(not os.path.exists(f"{root}/usr/bin/BrevantoPrintUtility"), "removal left the app")
    check(not os.path.exists(f"{root}/usr/share/brevanto-print"), "removal left the resources")
    check(os.path.exists(icons + "/P1.png"), "removal (not purge) deleted the helper's icons")
    dpkg(root, "-P", NAME)
    check(not os.path.exists(root + "/var/lib/brevanto-print"), "purge left /var/lib/brevanto-print")
    check(os.path.exists(config + "/printers.json"), "purge touched a user's configuration")


def main():
    debs = glob.glob(os.path.join(package_dir, f"{NAME}_*.deb"))
    if not debs:
        print(f"no package in {package_dir}: scripts/package makes it")
        sys.exit(77)
    if len(debs) != 1:
        sys.exit(f"expected one package, got {debs}")
    deb = debs[0]
    work = tempfile.mkdtemp(prefix="brevanto-deb-")
    try:
        control(deb)
        lintian(deb)
        root = work + "/extracted"
        run(["dpkg-deb", "-x", deb, root])
        contents(root)
        installed_server_reads_barcodes(work, root)
        udev_rule(work, root)
        install_remove_purge(work, deb)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish("the package is clean, stands alone, grants exactly the label printers and installs, "
           "reinstalls, removes and purges cleanly")


main()
