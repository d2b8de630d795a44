"""The Debian package as a person installs it, in a clean Debian 12 system booted with systemd:
the minbase root that scripts/debian_root keeps in the machine's cache, seen through an overlay
whose changes live on a tmpfs, booted with systemd-nspawn (unpacked from systemd-container by
scripts/setup) in the lab's client namespace. apt installs the package there offline, from the
packages scripts/setup downloaded for it: a dependency the package fails to name is missing
there. Then, under systemd:
- the socket starts the service under its full unit (its sandbox included);
- the window runs as an unprivileged user in an active, local session on seat0, opened through
  PAM by logind (a unit with PAMName=, as a display manager opens one); polkit lets that session
  control the VPN and refuses the same user outside it;
- the window connects through a real tunnel; `systemctl restart` while connected and an upgrade
  from a lower version (the earlier layout in /opt/tarvoneth) while connected each come back to
  connected with no error shown; the window, started again, rewrites the login entry that named
  the old path;
- `apt-get remove` while connected takes the tunnel down, and `apt-get purge` leaves nothing.
Nothing leaves the lab (the client namespace reaches only the lab's server namespace), and nothing
of the machine changes (its routes, rules, addresses, firewall and resolv.conf are compared).

Run as root: python3 installed_package_test.py --build BUILD_DIR [unittest arguments]
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tools/demo"))

from client import SCREEN, TEXTS  # noqa: E402
from lab import CONTROLLER_HOST, PROBE_HOST, SERVER_ADDRESS, TUNNEL_SERVER_ADDRESS, Lab  # noqa: E402
from namespace_state import root_namespace_state  # noqa: E402
from polling import wait_until  # noqa: E402
from processes import Background, capture  # noqa: E402
from screen import ClientWindow, Display  # noqa: E402
from test_arguments import build_and_unittest_arguments  # noqa: E402

BUILD = None
LAB_DEBS = SOURCE / "third_party/debs/lab"
USER, UID = "trvdesk", 61201
LOWER_VERSION = "1.0.0"
# What a booted container needs no part of: timers that would run apt, fstrim and the like while
# the test runs, and the console's login prompt.
MASKED_UNITS = ("apt-daily.timer", "apt-daily-upgrade.timer", "dpkg-db-backup.timer",
                "e2scrub_all.timer", "fstrim.timer", "systemd-tmpfiles-clean.timer",
                "e2scrub_reap.service", "console-getty.service", "getty@tty1.service")
# The window's session, opened by logind through PAM: an account check and pam_systemd.
PAM_SERVICE = "account required pam_permit.so\nsession required pam_unix.so\n" \
              "session required pam_systemd.so\n"
WINDOW_UNIT = "trv-window"


class Container:
    """The cached root through an overlay (changes on a tmpfs) in a mount namespace of its own,
    booted by systemd-nspawn into the lab's client namespace."""

    def __init__(self, lab, work, root, debs, display):
        self.work = work
        self.nspawn_dir = work / "nspawn"
        self.nspawn_dir.mkdir()
        container_debs = sorted(LAB_DEBS.glob("systemd-container_*.deb"))
        if not container_debs:
            raise RuntimeError(f"no systemd-container in {LAB_DEBS}: run scripts/setup")
        subprocess.run(["dpkg-deb", "-x", str(container_debs[-1]), str(self.nspawn_dir)],
                       check=True)
        self.top = work / "overlay"
        self.top.mkdir()
        self.root = self.top / "root"
        script = f"""set -e
mount -t tmpfs -o mode=0755 tarvoneth-container '{self.top}'
mkdir '{self.top}/upper' '{self.top}/work' '{self.root}'
mount -t overlay overlay -o 'lowerdir={root},upperdir={self.top}/upper,workdir={self.top}/work' '{self.root}'
echo ready
exec sleep infinity
"""
        self.holder = Background(["unshare", "--mount", "--propagation", "private", "--",
                                  "/bin/sh", "-c", script], work / "overlay.out")
        wait_until(lambda: b"ready" in (work / "overlay.out").read_bytes(), 20,
                   lambda: "the overlay did not come up: " + read(work / "overlay.out"))
        for unit in MASKED_UNITS:
            link = self.path(f"/etc/systemd/system/{unit}")
            link.unlink(missing_ok=True)
            os.symlink("/dev/null", link)
        self.path("/etc/hostname").write_text("tarvoneth-test\n")
        self.output = work / "container.out"
        x11 = "/tmp/.X11-unix"
        # What a machine has and a container lacks unless given: CAP_NET_ADMIN (nspawn keeps it
        # only for a network of the container's own), /dev/net/tun, and a writable
        # /proc/sys/net (wg-quick sets src_valid_mark), for the service's firewall and tunnel.
        self.nspawn = Background(
            ["nsenter", f"--target={self.holder.pid}", "--mount", "--",
             str(self.nspawn_dir / "usr/bin/systemd-nspawn"), "--quiet", "--boot",
             f"--directory={self.root}", "--register=no", "--keep-unit",
             f"--network-namespace-path=/run/netns/{lab.cli}", "--capability=CAP_NET_ADMIN",
             "--bind=/dev/net/tun",
             "--resolv-conf=off",
             "--timezone=off", "--link-journal=no", f"--bind-ro={x11}:{x11}",
             f"--bind-ro={debs}:/var/cache/tarvoneth-debs", f"--machine=trv-{os.getpid()}"],
            self.output, env={"SYSTEMD_NSPAWN_TMPFS_TMP": "0", "PATH": os.environ["PATH"],
                              "SYSTEMD_NSPAWN_API_VFS_WRITABLE": "network"})
        self.leader = None
        wait_until(self._find_leader, 30, lambda: "no container: " + read(self.output)[-3000:])
        self.display = display

    def _find_leader(self):
        """The container's init, as this namespace sees it: the descendant of nspawn whose own
        namespace numbers it 1."""
        pending = [self.nspawn.pid]
        while pending:
            pid = pending.pop()
            children = pathlib.Path(f"/proc/{pid}/task/{pid}/children")
            try:
                pending += [int(child) for child in children.read_text().split()]
                status = pathlib.Path(f"/proc/{pid}/status").read_text()
            except OSError:
                continue
            numbers = re.search(r"^NSpid:\s*(.*)$", status, re.M).group(1).split()
            if len(numbers) > 1 and numbers[-1] == "1":
                self.leader = pid
                return True
        return False

    def path(self, inside):
        """A path of the container's root, as the test reaches it from outside."""
        return pathlib.Path(f"/proc/{self.holder.pid}/root") / str(self.root).lstrip("/") / \
            str(inside).lstrip("/")

    def command(self, argv):
        return ["nsenter", f"--target={self.leader}", "--mount", "--uts", "--ipc", "--net",
                "--pid", "--", "/usr/bin/env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                "LANG=C.UTF-8"] + list(argv)

    def run(self, argv, check=True, timeout=300):
        result = subprocess.run(self.command(argv), capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}):\n"
                                 f"{result.stdout}{result.stderr}")
        return result

    def wait_until_running(self, timeout):
        state = ""

        def running():
            nonlocal state
            state = self.run(["systemctl", "is-system-running"], check=False).stdout.strip()
            return state not in ("", "initializing", "starting", "offline")
        wait_until(running, timeout, lambda: "the container did not boot: " +
                   read(self.output)[-3000:])
        if state != "running":
            failed = self.run(["systemctl", "--failed", "--no-legend"], check=False).stdout
            raise AssertionError(f"the container is {state}; failed units:\n{failed}")

    def close(self):
        if self.leader is not None and self.nspawn.running():
            # nspawn powers the container off on SIGTERM.
            self.nspawn.process.terminate()
            self.nspawn.wait(60)
        self.nspawn.stop()
        self.holder.stop()


class InstalledPackage(unittest.TestCase):
    def setUp(self):
        self.assertEqual(os.geteuid(), 0, "needs root (namespaces, an overlay, a container)")
        located = subprocess.run([str(SOURCE / "scripts/debian_root"), "paths"],
                                 capture_output=True, text=True)
        self.assertEqual(located.returncode, 0, located.stderr)
        self.cached_root, self.debs = (pathlib.Path(p) for p in located.stdout.split())
        self.machine_before = root_namespace_state()
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="tarvoneth-package-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        tag = f"p{os.getpid()}"
        self.lab = Lab(BUILD, self.work / "lab", srv=f"trv-{tag}-s", cli=f"trv-{tag}-c", tag=tag)
        self.addCleanup(self.lab.close)
        self.lab.start()
        self.display = Display(self.work, headless=True).start()
        self.addCleanup(self.display.close)
        self.package, self.lower_package = self.build_packages()
        self.container = Container(self.lab, self.work, self.cached_root, self.debs,
                                   self.display)
        self.addCleanup(self.container.close)

    def build_packages(self):
        """This build's package, and the same programs at a lower version in the earlier layout
        (everything in /opt/tarvoneth), as the package before this one had them."""
        out = self.work / "package"
        subprocess.run(["cpack", "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"),
                        "-B", str(out)], check=True, capture_output=True)
        package = next(out.glob("tarvoneth_*.deb"))
        tree = self.work / "lower"
        subprocess.run(["dpkg-deb", "-R", str(package), str(tree)], check=True)
        opt = tree / "opt/tarvoneth"
        opt.parent.mkdir()
        shutil.move(tree / "usr/lib/tarvoneth", opt)
        (opt / "data/app_assets").unlink()
        shutil.move(tree / "usr/share/tarvoneth/app_assets", opt / "data/app_assets")
        (tree / "usr/share/tarvoneth").rmdir()
        (tree / "usr/bin/tarvoneth").unlink()
        os.symlink("/opt/tarvoneth/ostrevan", tree / "usr/bin/tarvoneth")
        for text_file in (tree / "usr/share/applications/tarvoneth.desktop",
                          tree / "usr/lib/systemd/system/tarvoneth.service"):
            text_file.write_text(text_file.read_text().replace("/usr/lib/tarvoneth/",
                                                               "/opt/tarvoneth/"))
        control = tree / "DEBIAN/control"
        control.write_text(re.sub(r"^Version: .*$", f"Version: {LOWER_VERSION}",
                                  control.read_text(), flags=re.M))
        (tree / "DEBIAN/md5sums").unlink(missing_ok=True)
        lower = self.work / f"tarvoneth_{LOWER_VERSION}.deb"
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", str(tree), str(lower)],
                       check=True, capture_output=True)
        return package, lower

    def prepare_system(self):
        """The lab's names and CA as the machine would have them, the user, the window's PAM
        service, and apt's one source: the downloaded packages."""
        etc = self.container.path("/etc")
        (etc / "hosts").write_text(f"127.0.0.1 localhost\n{SERVER_ADDRESS} {CONTROLLER_HOST}\n"
                                   f"{TUNNEL_SERVER_ADDRESS} {PROBE_HOST}\n")
        certs = etc / "ssl/certs"
        certs.mkdir(parents=True, exist_ok=True)
        shutil.copy(self.lab.certificates / "ca.crt", certs / "tarvoneth-demo-ca.pem")
        shutil.copy(self.lab.certificates / "ca.crt", certs / "ca-certificates.crt")
        subject_hash = capture(["openssl", "x509", "-hash", "-noout", "-in",
                                str(self.lab.certificates / "ca.crt")]).strip()
        os.symlink("tarvoneth-demo-ca.pem", certs / f"{subject_hash}.0")
        (etc / "pam.d/tarvoneth-test").write_text(PAM_SERVICE)
        (etc / "apt/sources.list").write_text(
            "deb [trusted=yes] file:/var/cache/tarvoneth-debs ./\n")
        self.container.run(["useradd", "--uid", str(UID), "--user-group", "--create-home", USER])
        for deb in (self.package, self.lower_package):
            shutil.copy(deb, self.container.path("/root") / deb.name)
        self.container.run(["apt-get", "-q", "update"])

    def apt(self, *arguments):
        return self.container.run(["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-q",
                                   "-y", "--no-install-recommends", *arguments])

    def start_window(self, output):
        """The window as the user in a new logind session: a transient unit that opens the
        session through PAM, on seat0, graphical, as a display manager would."""
        self.container.run(["systemctl", "reset-failed", WINDOW_UNIT], check=False)
        environment = {"XDG_SEAT": "seat0", "XDG_SESSION_TYPE": "x11",
                       "XDG_SESSION_CLASS": "user", "DISPLAY": self.display.name,
                       "LANG": TEXTS["en"]["locale"], "QT_QPA_PLATFORM": "xcb"}
        self.container.run(
            ["systemd-run", f"--unit={WINDOW_UNIT}", f"--uid={USER}",
             "-p", "PAMName=tarvoneth-test", "-p", f"StandardOutput=file:{output}",
             "-p", f"StandardError=file:{output}", "-p", f"WorkingDirectory=/home/{USER}"] +
            [f"--setenv={k}={v}" for k, v in environment.items()] + ["/usr/bin/tarvoneth"])

    def window_pid(self):
        return int(self.container.run(["systemctl", "show", "-P", "MainPID",
                                       WINDOW_UNIT]).stdout.strip())

    def assert_session_and_polkit(self):
        pid = self.window_pid()
        session = self.container.run(["loginctl", "show-user", USER, "-P", "Sessions"])
        session = session.stdout.split()[0]
        shown = self.container.run(["loginctl", "show-session", session, "-p", "Active",
                                    "-p", "Remote", "-p", "Seat", "-p", "Class", "-p", "Type",
                                    "-p", "Name"]).stdout
        properties = dict(line.split("=", 1) for line in shown.split())
        self.assertEqual(properties, {"Active": "yes", "Remote": "no", "Seat": "seat0",
                                      "Class": "user", "Type": "x11", "Name": USER})
        check = ["pkcheck", "--action-id", "com.tarvoneth.vpn.control", "--process"]
        allowed = self.container.run(
            ["setpriv", f"--reuid={UID}", f"--regid={UID}", "--init-groups", "--"] + check +
            [str(pid)], check=False)
        self.assertEqual(allowed.returncode, 0, "polkit allows the window's session: " +
                         allowed.stdout + allowed.stderr)
        # The same user with no session (as over a plain su, or a cron job): refused.
        refused = self.container.run(
            ["setpriv", f"--reuid={UID}", f"--regid={UID}", "--init-groups", "--", "sh", "-c",
             " ".join(check) + " $$"], check=False)
        self.assertNotEqual(refused.returncode, 0, "polkit refuses a process outside a session")

    def screen(self, output):
        return self.container.path(output)

    def wait_for_status(self, output, text, timeout, since=0):
        path = self.screen(output)
        wanted = (SCREEN + "status: " + TEXTS["en"][text]).encode()
        wait_until(lambda: path.exists() and wanted in path.read_bytes()[since:], timeout,
                   lambda: f"no {wanted!r} within {timeout} s; the window's output:\n" +
                   read(path)[-3000:] + "\nthe service's journal:\n" + self.service_journal())

    def service_journal(self):
        return self.container.run(["journalctl", "--no-pager", "-n", "60", "-u",
                                   "tarvoneth.service", "-u", "tarvoneth.socket"],
                                  check=False).stdout

    def connected_through_the_tunnel(self):
        self.assertEqual(self.lab.probe()[0], 200, "the probe answers through the tunnel")
        self.assertTrue(self.lab.client_tunnel_links(), "a tunnel interface is up")

    def assert_no_error_shown(self, output, since):
        shown = self.screen(output).read_bytes()[since:].decode(errors="replace")
        self.assertNotIn(SCREEN + "dialog", shown, "an error dialog showed")

    def connect_again_if_needed(self, output):
        """After a sub-test that failed: connected again, so that the steps after it run from
        the state they expect, by a new window (the one that failed may be stuck). Returns the
        window's output file."""
        if self.lab.probe(timeout=3)[0] == 200:
            return output
        self.container.run(["systemctl", "stop", WINDOW_UNIT])
        wait_until(lambda: not self.lab.client_tunnel_links(), 30,
                   lambda: "the tunnel outlived its window")
        output = output.replace(".out", "-again.out")
        self.start_window(output)
        self.wait_for_status(output, "disconnected", 60)
        ClientWindow(self.display).press_power()
        self.wait_for_status(output, "connected", 90)
        return output

    def assert_nothing_leaves_the_lab(self):
        """The client namespace's links are its end of the lab's link, a tunnel and loopback;
        the server namespace's the other end, its WireGuard servers and loopback: no link to
        the machine's own namespace."""
        for namespace, allowed in ((self.lab.cli, (self.lab.veth_cli,)),
                                   (self.lab.srv, (self.lab.veth_srv,))):
            links = capture(["ip", "-n", namespace, "-o", "link", "show"])
            for line in links.splitlines():
                name = line.split(":")[1].strip().split("@")[0]
                kind = capture(["ip", "-n", namespace, "-d", "-o", "link", "show", name])
                self.assertTrue(name == "lo" or name in allowed or " wireguard " in kind or
                                "tun " in kind, f"{namespace} has a link {name}: {kind}")

    def test_install_restart_upgrade_remove_and_purge_under_systemd(self):
        started = time.monotonic()
        self.container.wait_until_running(120)
        booted = time.monotonic()
        self.prepare_system()
        resolv_before = self.container.path("/etc/resolv.conf").read_bytes()

        # The lower version in the earlier layout, through apt: it brings what it depends on.
        self.apt("install", f"/root/{self.lower_package.name}")
        self.assertTrue(self.container.path("/opt/tarvoneth/ostrevan").exists())
        units = "/usr/lib/systemd/system"
        self.container.run(["systemd-analyze", "verify", "--man=no", f"{units}/tarvoneth.socket",
                            f"{units}/tarvoneth.service"])
        self.assertEqual(self.container.run(["systemctl", "is-active", "tarvoneth.socket"]
                                            ).stdout.strip(), "active")
        self.assertEqual(self.container.run(["systemctl", "is-active", "tarvoneth.service"],
                                            check=False).stdout.strip(), "inactive",
                         "the service waits for its first window")
        # The login entry the earlier version's window wrote.
        autostart = self.container.path(f"/home/{USER}/.config/autostart")
        autostart.mkdir(parents=True)
        (autostart / "tarvoneth.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Tarvoneth VPN\n"
            "Exec=\"/opt/tarvoneth/ostrevan\" --hidden\nTerminal=false\n")
        self.container.run(["chown", "-R", f"{USER}:{USER}", f"/home/{USER}/.config"])

        # The window in the user's session; the socket starts the service under its unit.
        first = "/tmp/window-1.out"
        self.start_window(first)
        self.wait_for_status(first, "disconnected", 60)
        self.assert_session_and_polkit()
        ClientWindow(self.display).press_power()
        self.wait_for_status(first, "connected", 90)
        self.connected_through_the_tunnel()
        self.assertEqual(self.container.run(["systemctl", "is-active", "tarvoneth.service"]
                                            ).stdout.strip(), "active")
        self.assert_nothing_leaves_the_lab()

        # A restart of the service while connected: the window comes back to connected. (Each
        # of these two is a sub-test: when one fails, the steps after it still run, connected
        # again by hand.)
        with self.subTest("systemctl restart while connected"):
            mark = self.screen(first).stat().st_size
            self.container.run(["systemctl", "restart", "tarvoneth.service"])
            self.wait_for_status(first, "connected", 90, since=mark)
            self.connected_through_the_tunnel()
            self.assert_no_error_shown(first, mark)
        first = self.connect_again_if_needed(first)

        # The upgrade while connected: the service restarts on the new program in its new place,
        # the window comes back to connected, the earlier folder is gone.
        mark = self.screen(first).stat().st_size
        self.apt("install", f"/root/{self.package.name}")
        self.assertFalse(self.container.path("/opt/tarvoneth").exists(), "/opt/tarvoneth is gone")
        exec_start = self.container.run(["systemctl", "show", "-P", "ExecStart",
                                         "tarvoneth.service"]).stdout
        self.assertIn("/usr/lib/tarvoneth/tarvonethd", exec_start)
        with self.subTest("upgrade while connected"):
            self.wait_for_status(first, "connected", 90, since=mark)
            self.connected_through_the_tunnel()
            self.assert_no_error_shown(first, mark)

        # The window, started again from its new place, makes the login entry name it.
        self.container.run(["systemctl", "stop", WINDOW_UNIT])
        wait_until(lambda: not self.lab.client_tunnel_links(), 30,
                   lambda: "the tunnel outlived its window")
        second = "/tmp/window-2.out"
        self.start_window(second)
        self.wait_for_status(second, "disconnected", 60)
        entry = (autostart / "tarvoneth.desktop").read_text()
        self.assertIn('Exec="/usr/lib/tarvoneth/ostrevan" --hidden', entry)
        self.assertIn("TryExec=/usr/lib/tarvoneth/ostrevan", entry)
        ClientWindow(self.display).press_power()
        self.wait_for_status(second, "connected", 90)
        self.connected_through_the_tunnel()

        # Removing the package while connected stops the service, which takes the tunnel down.
        self.apt("remove", "tarvoneth")
        self.assertEqual(self.lab.client_tunnel_links(), [], "no tunnel is left")
        self.assertEqual(self.lab.probe(timeout=3)[0], 0)
        self.assertEqual(self.container.path("/etc/resolv.conf").read_bytes(), resolv_before,
                         "resolv.conf is as it was")
        for unit in ("tarvoneth.service", "tarvoneth.socket"):
            self.assertNotEqual(self.container.run(["systemctl", "is-active", unit],
                                                   check=False).stdout.strip(), "active")
        for gone in ("/run/tarvoneth", "/usr/lib/tarvoneth", "/usr/bin/tarvoneth"):
            self.assertFalse(self.container.path(gone).exists(), f"{gone} is removed")
        self.apt("purge", "tarvoneth")
        for gone in ("/var/lib/tarvoneth", "/var/log/tarvoneth", "/usr/share/tarvoneth",
                     "/etc/systemd/system/sockets.target.wants/tarvoneth.socket"):
            self.assertFalse(self.container.path(gone).exists(), f"purge removes {gone}")
        self.assertNotEqual(self.container.run(["dpkg-query", "-W", "tarvoneth"],
                                               check=False).returncode, 0,
                            "dpkg knows nothing of the package")
        self.assert_nothing_leaves_the_lab()

        self.container.close()
        self.assertEqual(root_namespace_state(), self.machine_before,
                         "the machine's own network is as it was")
        print(f"installed package: {time.monotonic() - started:.0f} s in all, of which the "
              f"boot {booted - started:.0f} s", flush=True)


def read(path):
    return path.read_text(errors="replace") if path.exists() else "(no output)"


if __name__ == "__main__":
    BUILD, unittest_argv = build_and_unittest_arguments(sys.argv)
    unittest.main(argv=unittest_argv, verbosity=2)
