"""The Windows client, ostrevan.exe from the Windows tree, under Wine in the lab's client
namespace: a Wine prefix of its own with Wine's X11 driver on the lab's display, whose wineserver
and services start inside the namespace, so that everything the program starts (the tunnel
service, through the service control manager) sees the namespace's network, host names and CA
bundle (Wine's TLS trusts the roots of /etc/ssl, which the namespace shows as the demo CA)."""

import fcntl
import pathlib
import shutil
import subprocess

from client import Client
from processes import Background, run

SERVICE_NAME = "TRVPN"
KEY_STORE = r"HKCU\SOFTWARE\Tarvoneth\TRVPN"


class WindowsClient(Client):
    """The Windows program runs elevated, as it does on Windows: here as root, in the lab's
    client namespace, with a home folder of its own in the work folder. It runs from a program
    folder in the work folder: what the build ships (bin/), with the test stand-in for
    WireGuard's tunnel library (tests/bin/tunnel.dll) in place of ours, which runs no tunnel."""

    def __init__(self, lab, display, work_dir, windows_build, name="windows-client",
                 prefix=None):
        super().__init__(None, display, work_dir, name=name, user=None)
        self.lab = lab
        self.windows_build = pathlib.Path(windows_build).resolve()
        self.bin_dir = self.work_dir / "Tarvoneth VPN"
        self.working_folder = self.work_dir
        self.prefix = pathlib.Path(prefix) if prefix else self.windows_build / "wine-e2e-prefix"
        self.prefix_lock = None

    @property
    def stand_in_library(self):
        """The test stand-in for WireGuard's tunnel library (tests/bin/, never in bin/)."""
        return self.windows_build / "tests" / "bin" / "tunnel.dll"

    @property
    def program(self):
        return self.bin_dir / "ostrevan.exe"

    @property
    def conn_conf(self):
        return self.bin_dir / "conn.conf"

    @property
    def home(self):
        return self.work_dir / "home"

    def environment(self):
        self.home.mkdir(parents=True, exist_ok=True)
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.home),
            "LANG": self.texts["locale"],
            "DISPLAY": self.display.name,
        }
        env.update({
            "WINEPREFIX": str(self.prefix),
            "WINEARCH": "win64",
            # Wine's own errors only (no display, a lost wineserver): they explain a failed start.
            "WINEDEBUG": "fixme-all",
            # No Mono or Gecko installer prompts; a crash ends the program instead of starting
            # winedbg, which would wait for a debugger forever.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winedbg.exe=d",
        })
        return env

    def wine(self, *argv, timeout=120, check=False):
        """A Wine program in the prefix, in the client namespace: (exit status, output)."""
        result = subprocess.run(self.lab.in_cli(["timeout", str(timeout), "wine", *argv]),
                                capture_output=True, text=True, errors="replace",
                                env=self.environment(), cwd=self.work_dir)
        if check and result.returncode != 0:
            raise RuntimeError(f"wine {' '.join(argv)} failed ({result.returncode}): "
                               f"{result.stdout}{result.stderr}")
        return result.returncode, result.stdout

    def prepare(self):
        """Lays out the program folder, and the prefix (`make_prefix`)."""
        self.work_dir.mkdir(parents=True, exist_ok=True)
        shutil.rmtree(self.bin_dir, ignore_errors=True)
        shutil.copytree(self.windows_build / "bin", self.bin_dir)
        shutil.copy2(self.stand_in_library, self.bin_dir)
        return self.make_prefix()

    def make_prefix(self):
        """Takes the prefix (`hold_prefix`); makes it on first use; ends any wineserver of it
        that runs outside the namespace (the next Wine program starts a new one inside)."""
        self.hold_prefix()
        self.end_wine()
        if not (self.prefix / ".tarvoneth-ready").exists():
            subprocess.run(["rm", "-rf", str(self.prefix)], check=True)
            self.wine("wineboot", "--init", timeout=300, check=True)
            self.end_wine()
            (self.prefix / ".tarvoneth-ready").touch()
        # One wineserver for the whole run, inside the namespace, kept when no program runs:
        # every Wine command then finds it and the prefix's services up, instead of bringing
        # them up anew (seconds each). The services are brought up by a program whose output
        # goes nowhere: they inherit it and outlive it, and a pipe of ours would never close.
        # `stop` ends them all.
        for argv in (["wineserver", "-p"], ["timeout", "120", "wine", "cmd", "/c", "exit", "0"]):
            subprocess.run(self.lab.in_cli(argv), env=self.environment(),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
        return self

    def hold_prefix(self):
        """Waits until no other client uses the prefix (another test run, the screenshots), and
        holds it until `stop`: ending a prefix's wineserver ends every program in it, so two
        users of one prefix would end each other's programs (which then exit with status 1)."""
        if self.prefix_lock is None:
            self.prefix.parent.mkdir(parents=True, exist_ok=True)
            self.prefix_lock = open(f"{self.prefix}.lock", "w")
            fcntl.flock(self.prefix_lock, fcntl.LOCK_EX)

    def end_wine(self):
        """Ends the prefix's wineserver and every Wine program in it."""
        subprocess.run(["wineserver", "-k"], env=self.environment(), capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.environment(), capture_output=True,
                       timeout=60)

    def use_installed(self, program, working_folder):
        """Runs an installed ostrevan.exe (a path in the prefix's drive C:) from now on, in the
        working folder its shortcut gives it."""
        self.bin_dir = pathlib.Path(program).parent
        self.working_folder = pathlib.Path(working_folder)

    def launch(self):
        return Background(self.lab.in_cli(["wine", str(self.program)]), self.output,
                          env=self.environment(), cwd=self.working_folder)

    # --- what Windows holds -------------------------------------------------------------------

    def service_state(self):
        """The tunnel service's state as the service control manager reports it ("RUNNING",
        "STOPPED", ...), or None when it is not installed."""
        code, output = self.wine("sc", "query", SERVICE_NAME)
        if code != 0:
            return None
        for line in output.splitlines():
            if line.strip().startswith("STATE"):
                return line.split()[-1]
        return "UNKNOWN"

    def key_store_values(self):
        """The names of the values in the device's key store in the registry."""
        code, output = self.wine("reg", "query", KEY_STORE)
        if code != 0:
            return []
        return [line.split()[0] for line in output.splitlines()
                if line.startswith("    ") and line.split()]

    def stop(self):
        if self.process is not None:
            self.process.stop()
        self.end_wine()
        if self.prefix_lock is not None:
            self.prefix_lock.close()
            self.prefix_lock = None
