"""The Windows installer end to end under Wine, in a prefix of its own that the test makes in
the lab's client namespace (Wine's X11 driver on Xvfb): it refuses Windows 7; on Windows 10 it
installs per machine into Program Files with a Start-menu shortcut and an uninstall entry with
the version, and nothing of the test stand-ins. The program started as its shortcut starts it
(the shortcut's target, in the shortcut's working folder) logs into the program folder and
connects to the demo controller and disconnects again, through the stand-in for WireGuard's
tunnel library, which the test puts into its own installation only. An upgrade while connected
ends the program and the tunnel service and puts back what ships; the uninstaller stops and
deletes the service and removes conn.conf, the logs, the folder, the shortcut and the uninstall
entry.

Run as root: python3 windows_installer_test.py --build BUILD_DIR --installer INSTALLER
    [unittest arguments]
"""

import pathlib
import shutil
import subprocess
import sys
import unittest

from test_arguments import build_and_unittest_arguments
from windows_case import WindowsCase
from windows_client import SERVICE_NAME, WindowsClient
from polling import poll_until
from windows_shortcut import Shortcut

PRODUCT = "Tarvoneth VPN"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvonethVPN"
NO_STAND_INS = pathlib.Path(__file__).resolve().parents[1] / "wine/tools/win32/no_stand_ins_test.py"
INSTALLER = None


class WindowsInstaller(WindowsCase):
    tag = "i"

    def make_client(self):
        return WindowsClient(self.lab, self.display, self.work, self.build / "windows",
                             prefix=self.work / "prefix")

    def setUp(self):
        super().setUp()
        self.drive_c = (self.client.prefix / "drive_c").resolve()
        self.program = self.drive_c / "Program Files" / PRODUCT
        self.shortcut = (self.drive_c / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" /
                         "Programs" / f"{PRODUCT}.lnk")

    def install(self, *arguments):
        code, _ = self.client.wine(str(INSTALLER), "/S", *arguments, timeout=300)
        return code

    def unix_path(self, windows_path):
        """A Windows path as the Unix path it names (through the prefix's drive links)."""
        code, output = self.client.wine("winepath", "-u", windows_path, check=True)
        return pathlib.Path(output.strip()).resolve()

    def stand_ins_in(self, folder):
        """The no-stand-ins check over a folder: (passed, what it printed)."""
        result = subprocess.run(
            [sys.executable, str(NO_STAND_INS), "--objdump",
             shutil.which("x86_64-w64-mingw32-objdump"), "--stand-in",
             str(self.client.stand_in_library), str(folder)],
            capture_output=True, text=True)
        return result.returncode == 0, result.stdout + result.stderr

    def start_service(self, command):
        """Registers and starts the tunnel service; its state once it has settled (a minute at
        most, however loaded the machine)."""
        self.client.wine("sc", "create", SERVICE_NAME, "binPath=", command, check=True)
        self.client.wine("sc", "start", SERVICE_NAME)
        poll_until(lambda: self.client.service_state() != "START_PENDING", 60, poll=0.25)
        return self.client.service_state()

    def uninstall_entry(self, value):
        code, output = self.client.wine("reg", "query", UNINSTALL_KEY, "/v", value)
        return output if code == 0 else None

    def test_the_installed_program_connects_and_upgrade_and_uninstall_leave_nothing(self):
        self.start_lab()
        shutil.rmtree(self.client.prefix, ignore_errors=True)
        self.client.make_prefix()

        # A new prefix reports Windows 7.
        self.assertNotEqual(self.install(), 0, "the installer refuses Windows 7")
        self.assertFalse(self.program.exists())
        self.client.wine("winecfg", "/v", "win10")
        self.assertEqual(self.install("/D=C:\\Users\\Public\\Elsewhere"), 0)
        for name in ("ostrevan.exe", "TRVPNCmd.exe", "tunnel.dll", "uninstall.exe",
                     "data/app_assets"):
            self.assertTrue((self.program / name).exists(), f"{name} is installed")
        self.assertFalse((self.drive_c / "users" / "Public" / "Elsewhere").exists(),
                         "no other folder than Program Files is taken")
        clean, report = self.stand_ins_in(self.program)
        self.assertTrue(clean, f"no stand-in is installed: {report}")
        version = INSTALLER.name.split("-")[1]
        self.assertIn(version, self.uninstall_entry("DisplayVersion") or "",
                      "the uninstall entry has the version")

        shortcut = Shortcut(self.shortcut.read_bytes())
        self.assertEqual(shortcut.target.lower(),
                         f"C:\\Program Files\\{PRODUCT}\\ostrevan.exe".lower())
        self.assertIsNotNone(shortcut.working_folder, "the shortcut names a working folder")
        self.assertEqual(self.unix_path(shortcut.working_folder), self.program,
                         "the shortcut's working folder is the program folder")

        # The test's own installation gets the stand-in for WireGuard's tunnel library: ours
        # runs no tunnel. The program runs as its shortcut starts it.
        shipped_library = (self.program / "tunnel.dll").read_bytes()
        shutil.copy2(self.client.stand_in_library, self.program)
        self.client.use_installed(self.unix_path(shortcut.target),
                                  self.unix_path(shortcut.working_folder))
        self.client.run()
        self.wait_for_window()

        self.press_power("connected")
        self.assertEqual(self.client.service_state(), "RUNNING")
        self.assertTrue(self.client.conn_conf.exists(), "conn.conf is in the program folder")
        self.assertTrue(list(self.program.glob("*.log")),
                        "the program's daily log is in the program folder")
        self.press_power("disconnected")
        self.assertIsNone(self.client.service_state(), "the tunnel service is removed")
        self.assertFalse(self.client.conn_conf.exists(), "conn.conf is deleted")

        # The upgrade meets a connected tunnel.
        self.press_power("connected")
        self.assertEqual(self.install(), 0, "the upgrade succeeds")
        self.assertIsNotNone(self.client.process.wait(60), "the upgrade ends the running program")
        self.assertIsNone(self.client.service_state(),
                          "the upgrade stops and deletes the tunnel service")
        self.assertFalse(self.client.conn_conf.exists(), "the upgrade removes conn.conf")
        self.assertEqual((self.program / "tunnel.dll").read_bytes(), shipped_library,
                         "the upgrade puts back the library that ships")
        clean, report = self.stand_ins_in(self.program)
        self.assertTrue(clean, f"no stand-in is left after the upgrade: {report}")

        # Uninstall, with a tunnel up again (its service in a folder of the test's own) and the
        # files the program and the tunnel library leave in the program folder.
        tunnel = self.drive_c / "tunnel-test"
        tunnel.mkdir()
        shutil.copy2(self.program / "TRVPNCmd.exe", tunnel)
        shutil.copy2(self.client.stand_in_library, tunnel)
        (tunnel / "conn.conf").write_bytes(
            "[Interface]\nAddress = 10.0.0.2\nPrivateKey = "
            "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=\n[Peer]\nPublicKey = "
            "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=\nEndpoint = 192.0.2.1:51820\n"
            "AllowedIPs = 0.0.0.0/0".encode("utf-16-le"))
        self.assertEqual(self.start_service('"C:\\tunnel-test\\TRVPNCmd.exe" /service'),
                         "RUNNING")
        (self.program / "conn.conf").write_text("x")
        (self.program / "log.bin").write_text("x")
        # In place (_?=), so that the uninstaller is done when it returns.
        code, _ = self.client.wine(str(self.program / "uninstall.exe"), "/S",
                                   f"_?=C:\\Program Files\\{PRODUCT}", timeout=300)
        self.assertEqual(code, 0, "the uninstaller succeeds")
        # The uninstaller run in place cannot delete itself; Windows' own run removes it too.
        (self.program / "uninstall.exe").unlink(missing_ok=True)
        left = sorted(p.name for p in self.program.rglob("*")) if self.program.exists() else []
        self.assertEqual(left, [], "the program folder is gone")
        self.assertIsNone(self.client.service_state(), "the uninstaller deletes the service")
        self.assertIsNone(self.uninstall_entry("DisplayName"), "the uninstall entry is gone")
        self.assertFalse(self.shortcut.exists(), "the shortcut is gone")


if __name__ == "__main__":
    arguments = list(sys.argv)
    at = arguments.index("--installer")
    INSTALLER = pathlib.Path(arguments[at + 1]).resolve()
    del arguments[at:at + 2]
    WindowsCase.build, unittest_argv = build_and_unittest_arguments(arguments)
    unittest.main(argv=unittest_argv, verbosity=2)
