#!/usr/bin/env python3
"""The Windows installer under Wine, in a prefix of its own that reports Windows 10: it refuses
an older Windows; installs per machine into Program Files with a Start-menu shortcut whose
working folder is the program folder and an uninstall entry with the version; the program
started as the shortcut starts it logs into that folder; an upgrade ends the running program
and the tunnel service; the uninstaller stops and deletes the service and removes conn.conf,
the logs and the folder, the shortcut and the uninstall entry. Nothing of the test stand-ins is
installed."""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import time

PRODUCT = "Tarvoneth VPN"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvonethVPN"


class Wine:
    def __init__(self, prefix):
        self.prefix = pathlib.Path(prefix)
        self.env = dict(os.environ, WINEPREFIX=str(prefix), WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d")

    def run(self, *argv, timeout=120, cwd=None):
        return subprocess.run(["timeout", "-k", "10", str(timeout), "wine", *argv],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", env=self.env, cwd=cwd)

    def start(self, *argv, cwd=None):
        return subprocess.Popen(["wine", *argv], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env,
                                cwd=cwd)

    def make(self):
        self.stop()
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.run("wineboot", "--init", timeout=300)
        self.run("reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", "null", "/f")
        self.stop()
        # A lasting wineserver, and the prefix's services started by a program whose output goes
        # nowhere: the services' programs inherit it, and a pipe of this test's would close.
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["timeout", "120", "wine", "cmd", "/c", "exit", "0"], env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=60)

    def windows_path(self, path):
        return self.run("winepath", "-w", str(path)).stdout.strip()

    def service_exists(self, name):
        return self.run("sc", "query", name).returncode == 0

    def service_state(self, name):
        for line in self.run("sc", "query", name).stdout.splitlines():
            if line.strip().startswith("STATE"):
                return line.split()[-1]
        return None

    def start_service(self, name, command):
        """Registers and starts a service; its state once it has settled (10 s at most)."""
        self.run("sc", "create", name, "binPath=", command)
        self.run("sc", "start", name)
        state = None
        for _ in range(40):
            state = self.service_state(name)
            if state != "START_PENDING":
                break
            time.sleep(0.25)
        return state


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--stand-in-folder", required=True)
    parser.add_argument("--no-stand-ins-test", required=True)
    parser.add_argument("--objdump", required=True)
    args = parser.parse_args()
    wine = Wine(args.prefix)
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)
            print("FAIL:", what)

    installer = pathlib.Path(args.installer)
    program = wine.prefix / "drive_c" / "Program Files" / PRODUCT
    shortcut = (wine.prefix / "drive_c" / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" /
                "Programs" / f"{PRODUCT}.lnk")

    # Wine's prefixes report Windows 7 by default: the installer refuses it.
    wine.make()
    try:
        check(wine.run(str(installer), "/S").returncode != 0 and not program.exists(),
              "the installer refuses Windows 7")
        wine.run("winecfg", "/v", "win10")
        result = wine.run(str(installer), "/S", "/D=C:\\Users\\Public\\Elsewhere", timeout=300)
        check(result.returncode == 0, f"the installer succeeds ({result.returncode})")
        for name in ("ostrevan.exe", "TRVPNCmd.exe", "tunnel.dll", "uninstall.exe",
                     "data/app_assets"):
            check((program / name).exists(), f"{name} is installed")
        check(not (wine.prefix / "drive_c" / "users" / "Public" / "Elsewhere").exists(),
              "no other folder than Program Files is taken")
        stand_ins = subprocess.run([sys.executable, args.no_stand_ins_test, "--objdump",
                                    args.objdump, "--stand-in",
                                    str(pathlib.Path(args.stand_in_folder) / "tunnel.dll"),
                                    str(program)], capture_output=True, text=True)
        check(stand_ins.returncode == 0, f"no stand-in is installed: {stand_ins.stdout}")
        link = shortcut.read_bytes() if shortcut.exists() else b""
        target = "C:\\Program Files\\Tarvoneth VPN\\ostrevan.exe"
        check(target.encode("utf-16-le") in link or target.encode() in link,
              "the Start-menu shortcut starts ostrevan.exe")
        check((target.rsplit("\\", 1)[0]).encode("utf-16-le") in link,
              "the shortcut's working folder is the program folder")
        entry = wine.run("reg", "query", UNINSTALL_KEY, "/v", "DisplayVersion").stdout
        check(installer.name.split("-")[1] in entry, f"the uninstall entry has the version: {entry}")

        # The program as the shortcut starts it: its daily log lands in the program folder.
        running = wine.start(str(program / "ostrevan.exe"), cwd=str(program))
        for _ in range(120):
            if list(program.glob("*.log")):
                break
            time.sleep(0.5)
        check(list(program.glob("*.log")), "the program's daily log is in the program folder")

        # A connected tunnel: the service runs from a folder of the test's own (the stand-in
        # library never enters the program folder).
        tunnel = wine.prefix / "drive_c" / "tunnel-test"
        tunnel.mkdir(exist_ok=True)
        shutil.copy2(program / "TRVPNCmd.exe", tunnel)
        shutil.copy2(pathlib.Path(args.stand_in_folder) / "tunnel.dll", tunnel)
        (tunnel / "conn.conf").write_bytes(
            "[Interface]\nAddress = 10.0.0.2\nPrivateKey = "
            "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=\n[Peer]\nPublicKey = "
            "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=\nEndpoint = 192.0.2.1:51820\n"
            "AllowedIPs = 0.0.0.0/0".encode("utf-16-le"))
        command = '"C:\\tunnel-test\\TRVPNCmd.exe" /service'
        state = wine.start_service("TRVPN", command)
        check(state == "RUNNING", f"the tunnel service runs before the upgrade ({state})")
        (program / "conn.conf").write_text("x")

        result = wine.run(str(installer), "/S", timeout=300)
        check(result.returncode == 0, "the upgrade succeeds")
        check(running.wait(timeout=60) is not None, "the upgrade ends the running program")
        check(not wine.service_exists("TRVPN"), "the upgrade stops and deletes the tunnel service")
        check(not (program / "conn.conf").exists(), "the upgrade removes conn.conf")
        check((program / "ostrevan.exe").exists(), "the upgrade leaves the program installed")

        # Uninstall, with a tunnel up again and the files the program and the library leave.
        state = wine.start_service("TRVPN", command)
        check(state == "RUNNING", f"the tunnel service runs before the uninstall ({state})")
        (program / "conn.conf").write_text("x")
        (program / "log.bin").write_text("x")
        # In place (_?=), so that the uninstaller is done when it returns.
        result = wine.run(str(program / "uninstall.exe"), "/S",
                          "_?=C:\\Program Files\\Tarvoneth VPN", timeout=300)
        check(result.returncode == 0, "the uninstaller succeeds")
        # The uninstaller run in place cannot delete itself; Windows' own run removes it too.
        (program / "uninstall.exe").unlink(missing_ok=True)
        check(not program.exists() or not any(program.iterdir()),
              f"the program folder is gone: {sorted(p.name for p in program.rglob('*'))}")
        check(not wine.service_exists("TRVPN"), "the uninstaller deletes the tunnel service")
        check(wine.run("reg", "query", UNINSTALL_KEY).returncode != 0,
              "the uninstall entry is gone")
        check(not shortcut.exists(), "the shortcut is gone")
    finally:
        wine.stop()
        shutil.rmtree(wine.prefix, ignore_errors=True)

    if failures:
        sys.exit(1)
    print("install, upgrade and uninstall leave nothing behind")


if __name__ == "__main__":
    main()
