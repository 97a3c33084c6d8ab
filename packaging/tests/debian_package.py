#!/usr/bin/python3
"""Builds the Debian package with CPack and installs it with dpkg into a
scratch root of its own (chrootless, so its maintainer scripts change only
that root): its dependencies, its files all root's, install, a second install
over the first keeping what users and the helper left, removal, purge.

usage: debian_package.py BUILD_DIR PREFIX
"""
import glob
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from packagechecks import check, failures, finish

build, prefix = sys.argv[1], sys.argv[2]


def run(argv, **kw):
    r = subprocess.run(argv, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r.stdout


def dpkg(root, *args):
    return run(["dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends", "--log=/dev/null",
                *args])


def main():
    work = tempfile.mkdtemp(prefix="brevanto-deb-")
    try:
        started = time.monotonic()
        run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work + "/out"])
        print(f"cpack took {time.monotonic() - started:.1f} s")
        debs = glob.glob(work + "/out/*.deb")
        if len(debs) != 1:
            sys.exit(f"expected one package, got {debs}")
        deb = debs[0]

        depends = run(["dpkg-deb", "-f", deb, "Depends"])
        for needed in ("libqt6widgets6", "libcups2", "libglib2.0-0", "cups-client", "cups-daemon", "dbus",
                       "polkitd", "libqt6sql6-sqlite"):
            check(needed in depends, f"Depends lacks {needed}: {depends}")
        check(run(["dpkg-deb", "-f", deb, "Package"]).strip() == "brevanto-print-colour", "package name")

        listing = run(["dpkg-deb", "-c", deb]).splitlines()
        not_root = [l for l in listing if l.split()[1] != "root/root"]
        check(not not_root, f"entries not owned by root: {not_root[:5]}")
        control = work + "/control"
        run(["dpkg-deb", "-e", deb, control])
        for script in ("postinst", "postrm"):
            path = os.path.join(control, script)
            check(os.path.exists(path) and stat.S_IMODE(os.stat(path).st_mode) == 0o755,
                  f"maintainer script {script} missing or not 0755")

        root = work + "/root"
        admin = root + "/var/lib/dpkg"
        for d in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, d))
        for f in ("status", "available"):
            open(os.path.join(admin, f), "w").close()

        dpkg(root, "-i", deb)
        for program in ("BrevantoPrintServer", "BrevantoPrintNotifier", "BrevantoPrintUtility"):
            check(os.access(f"{root}{prefix}/bin/{program}", os.X_OK), f"{program} not installed")
        icons = root + "/var/lib/brevanto-print/icons"
        check(os.path.isdir(icons) and stat.S_IMODE(os.stat(icons).st_mode) == 0o755, "icon folder")
        check("install ok installed" in run(["dpkg-query", "--root=" + root, "-W", "-f=${Status}",
                                             "brevanto-print-colour"]), "not installed per dpkg")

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

        dpkg(root, "-r", "brevanto-print-colour")
        check(not os.path.exists(f"{root}{prefix}/bin/BrevantoPrintUtility"), "removal left the app")
        check(not os.path.exists(f"{root}{prefix}/share/brevanto-print"), "removal left the resources")
        check(os.path.exists(icons + "/P1.png"), "removal (not purge) deleted the helper's icons")
        dpkg(root, "-P", "brevanto-print-colour")
        check(not os.path.exists(root + "/var/lib/brevanto-print"), "purge left /var/lib/brevanto-print")
        check(os.path.exists(config + "/printers.json"), "purge touched a user's configuration")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish("the package installs, reinstalls, removes and purges cleanly")


main()
