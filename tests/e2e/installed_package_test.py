"""The Debian package as a person installs it, in an overlay of this machine's root: the upper
layer on a tmpfs in a private mount namespace inside the lab's client namespace, so nothing of
the machine changes. The package is built from the build (cpack), installed offline with what it
needs that the machine lacks (a resolvconf, from scripts/setup's download cache), and then:
the units verify; the service runs by its unit's ExecStart, with the system bus and polkitd of
the overlay; the window runs by the desktop entry's Exec as an unprivileged user and connects
through a real tunnel to the demo controller's server; `dpkg -r` takes the tunnel down and
leaves nothing running; `dpkg -P` leaves no key and no log.

Run as root: python3 installed_package_test.py --build BUILD_DIR [unittest arguments]
"""

import os
import pathlib
import shlex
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
from processes import Background, capture  # noqa: E402
from screen import ClientWindow, Display  # noqa: E402
from test_arguments import build_and_unittest_arguments  # noqa: E402

BUILD = None
DEB_CACHE = SOURCE / "third_party/debs"
USER, UID = "trvdesk", 61201


class Overlay:
    """The machine's root seen through an overlay whose changes live in a tmpfs, in a mount
    namespace of its own inside the client's network namespace."""

    def __init__(self, lab, work):
        self.lab = lab
        self.top = work / "overlay"  # the tmpfs: upper, work and the merged root
        self.top.mkdir()
        self.root = self.top / "root"
        script = f"""set -e
mount -t tmpfs -o mode=0755 tarvoneth-overlay '{self.top}'
mkdir '{self.top}/upper' '{self.top}/work' '{self.root}'
mount -t overlay overlay -o 'lowerdir=/,upperdir={self.top}/upper,workdir={self.top}/work' '{self.root}'
mount -t proc proc '{self.root}/proc'
mount --rbind /sys '{self.root}/sys'
mount --rbind /dev '{self.root}/dev'
mount -t tmpfs -o mode=0755 run '{self.root}/run'
mount -t tmpfs -o mode=1777 tmp '{self.root}/tmp'
mkdir -p '{self.root}/tmp/.X11-unix'
mount --bind /tmp/.X11-unix '{self.root}/tmp/.X11-unix'
echo ready
exec sleep infinity
"""
        self.holder = Background(
            lab.in_cli(["unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                        script]), work / "overlay.out")
        deadline = time.monotonic() + 20
        while b"ready" not in (work / "overlay.out").read_bytes():
            if time.monotonic() > deadline or not self.holder.running():
                raise RuntimeError("the overlay did not come up: " +
                                   (work / "overlay.out").read_text(errors="replace"))
            time.sleep(0.05)

    def path(self, inside):
        """A path of the overlay, as the test reaches it from outside."""
        return pathlib.Path(f"/proc/{self.holder.pid}/root") / str(self.root).lstrip("/") / \
            str(inside).lstrip("/")

    def command(self, argv):
        return ["nsenter", f"--target={self.holder.pid}", "--mount", "--net", "--",
                "/usr/sbin/chroot", str(self.root)] + list(argv)

    def run(self, argv, check=True):
        result = subprocess.run(self.command(argv), capture_output=True, text=True,
                                env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8"})
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}):\n"
                               f"{result.stdout}{result.stderr}")
        return result

    def background(self, argv, output, env=None):
        return Background(self.command(argv), output, env=env)

    def close(self):
        self.holder.stop()


class InstalledPackage(unittest.TestCase):
    def setUp(self):
        self.assertEqual(os.geteuid(), 0, "needs root (namespaces, an overlay, a tunnel)")
        debs = sorted(DEB_CACHE.glob("*.deb"))
        self.assertTrue(debs, f"no cached dependencies in {DEB_CACHE}: run scripts/setup")
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="tarvoneth-package-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        tag = f"p{os.getpid()}"
        self.lab = Lab(BUILD, self.work / "lab", srv=f"trv-{tag}-s", cli=f"trv-{tag}-c", tag=tag)
        self.addCleanup(self.lab.close)
        self.lab.start()
        self.display = Display(self.work, headless=True).start()
        self.addCleanup(self.display.close)
        self.overlay = Overlay(self.lab, self.work)
        self.processes = []
        self.addCleanup(self.stop_processes)
        self.addCleanup(self.overlay.close)
        self.package = self.build_package()
        self.dependencies = debs

    def stop_processes(self):
        for process in reversed(self.processes):
            process.stop()

    def build_package(self):
        out = self.work / "package"
        subprocess.run(["cpack", "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"),
                        "-B", str(out)], check=True, capture_output=True)
        return next(out.glob("tarvoneth_*.deb"))

    def unit_value(self, path, key):
        for line in self.overlay.path(path).read_text().splitlines():
            if line.startswith(key + "="):
                return line.split("=", 1)[1]
        self.fail(f"no {key}= in {path}")

    def prepare_system(self):
        """The lab's names and CA as the machine would have them, the user, and a polkit rule
        that lets the user control the VPN (the active-session default needs logind)."""
        etc = self.overlay.path("/etc")
        (etc / "hosts").write_text(f"127.0.0.1 localhost\n{SERVER_ADDRESS} {CONTROLLER_HOST}\n"
                                   f"{TUNNEL_SERVER_ADDRESS} {PROBE_HOST}\n")
        certs = etc / "ssl/certs"
        for name in ("ca-certificates.crt", "tarvoneth-demo-ca.pem"):
            if (certs / name).exists() or (certs / name).is_symlink():
                (certs / name).unlink()
            shutil.copy(self.lab.certificates / "ca.crt", certs / name)
        subject_hash = capture(["openssl", "x509", "-hash", "-noout", "-in",
                                str(self.lab.certificates / "ca.crt")]).strip()
        link = certs / f"{subject_hash}.0"
        if link.exists() or link.is_symlink():
            link.unlink()
        os.symlink("tarvoneth-demo-ca.pem", link)
        self.overlay.run(["useradd", "--uid", str(UID), "--user-group", "--create-home", USER])
        (etc / "polkit-1/rules.d/50-tarvoneth-test.rules").write_text(
            'polkit.addRule(function(action, subject) {\n'
            '  if (action.id == "com.tarvoneth.vpn.control" && subject.user == "' + USER +
            '") { return polkit.Result.YES; }\n});\n')

    def test_install_connect_remove_and_purge(self):
        started = time.monotonic()
        self.prepare_system()
        debs = self.overlay.path("/tmp/debs")
        debs.mkdir()
        for deb in self.dependencies + [self.package]:
            shutil.copy(deb, debs)
        self.overlay.run(["sh", "-c", "dpkg -i /tmp/debs/*.deb"])
        resolv_before = self.overlay.path("/etc/resolv.conf").read_bytes()

        units = "/usr/lib/systemd/system"
        self.overlay.run(["systemd-analyze", "verify", "--man=no", f"{units}/tarvoneth.socket",
                          f"{units}/tarvoneth.service"])
        self.assertTrue(self.overlay.path("/etc/systemd/system/sockets.target.wants/"
                                          "tarvoneth.socket").is_symlink(),
                        "the socket is enabled on install")

        # The system bus and polkit of the overlay, then the service by its unit.
        self.overlay.run(["mkdir", "-p", "/run/dbus"])
        bus = self.overlay.background(["dbus-daemon", "--system", "--nofork", "--nopidfile"],
                                      self.work / "bus.out")
        self.processes.append(bus)
        deadline = time.monotonic() + 20
        while not self.overlay.path("/run/dbus/system_bus_socket").exists():
            self.assertLess(time.monotonic(), deadline, "the system bus did not start: " +
                            (self.work / "bus.out").read_text(errors="replace"))
            time.sleep(0.05)
        polkitd = self.overlay.background(["/usr/lib/polkit-1/polkitd"],
                                          self.work / "polkitd.out")
        self.processes.append(polkitd)
        wait_for(self.work / "polkitd.out", b"Acquired the name", 20, "polkitd")
        exec_start = shlex.split(self.unit_value(f"{units}/tarvoneth.service", "ExecStart"))
        service_output = self.work / "service.out"
        service = self.overlay.background(exec_start, service_output)
        self.processes.append(service)
        wait_for(service_output, b"tarvonethd: listening on /run/tarvoneth/agent.sock", 30,
                 "the service")

        # The window by the desktop entry's Exec, as the user.
        exec_line = shlex.split(self.unit_value("/usr/share/applications/tarvoneth.desktop",
                                                "Exec"))
        home = f"/home/{USER}"
        runtime = f"/tmp/runtime-{USER}"
        self.overlay.run(["install", "-d", "-m", "0700", "-o", USER, "-g", USER, runtime])
        window_output = self.work / "window.out"
        window = self.overlay.background(
            ["setpriv", f"--reuid={UID}", f"--regid={UID}", "--init-groups", "--"] + exec_line,
            window_output,
            env={"PATH": "/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": runtime,
                 "LANG": TEXTS["en"]["locale"], "DISPLAY": self.display.name})
        self.processes.append(window)
        status = SCREEN + "status: "
        wait_for(window_output, (status + TEXTS["en"]["disconnected"]).encode(), 60, "the window")
        self.assertEqual(capture(["ps", "-o", "uid=", "-p", str(window.pid)]).strip(), str(UID),
                         "the window runs as the user")
        ClientWindow(self.display).press_power()
        wait_for(window_output, (status + TEXTS["en"]["connected"]).encode(), 90, "a connect")
        self.assertEqual(self.lab.probe()[0], 200, "the probe answers through the tunnel")
        self.assertTrue(self.lab.client_tunnel_links(), "a tunnel interface is up")
        self.assertTrue(self.overlay.path("/var/lib/tarvoneth/keys").is_dir())
        self.assertTrue(list(self.overlay.path("/var/log/tarvoneth").glob("*.log")))

        # Removing the package while connected stops the service, which takes the tunnel down.
        self.overlay.run(["dpkg", "-r", "tarvoneth"])
        self.assertIsNotNone(service.wait(5), "the service stopped with the package")
        self.assertEqual(self.lab.client_tunnel_links(), [], "no tunnel is left")
        self.assertEqual(self.lab.probe(timeout=3)[0], 0)
        self.assertEqual(self.overlay.path("/etc/resolv.conf").read_bytes(), resolv_before,
                         "resolv.conf is as it was")
        for gone in ("/run/tarvoneth", "/opt/tarvoneth"):
            self.assertFalse(self.overlay.path(gone).exists(), f"{gone} is removed")
        self.overlay.run(["dpkg", "-P", "tarvoneth"])
        for gone in ("/var/lib/tarvoneth", "/var/log/tarvoneth"):
            self.assertFalse(self.overlay.path(gone).exists(), f"purge removes {gone}")
        print(f"installed package: {time.monotonic() - started:.0f} s", flush=True)


def wait_for(path, text, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists() and text in path.read_bytes():
            return
        time.sleep(0.1)
    tail = path.read_text(errors="replace")[-3000:] if path.exists() else "(no output)"
    raise TimeoutError(f"{what}: no {text!r} within {timeout} s; its output:\n{tail}")


if __name__ == "__main__":
    BUILD, unittest_argv = build_and_unittest_arguments(sys.argv)
    unittest.main(argv=unittest_argv, verbosity=2)
