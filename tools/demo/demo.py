"""The demo: the real client making a real WireGuard connection between two network namespaces.

In the client namespace the VPN service runs as root and the window as an unprivileged user:
with a person's display, the person who ran sudo ($SUDO_USER); headless, a throwaway user that
exists only in the demo's own copy of /etc/passwd. Their polkit is the demo's own (a private
system bus and polkitd, as the tests have it), since the package's action is not installed here.

With a display (DISPLAY or WAYLAND_DISPLAY) the window opens there and the person drives it.
Without one (or with --headless) it runs on Xvfb and is driven like a person would: real X
input, a screenshot of each step (among them the first server paused while connected, the
window reconnecting, and the return to connected once it answers again), and a short report
with timings at the end. Every exit path (success, failure, Ctrl+C, SIGTERM) removes the
namespaces, interfaces, processes and files it made; only the screenshots and the report stay,
in the output folder.
"""

import argparse
import os
import pathlib
import pwd
import shutil
import sys
import tempfile
import time

from client import Client
from client_system import USERS, WINDOW_USER, ClientSystem, User
from lab import Lab, PROBE_HOST
from processes import Stop, ignore_stop_signals, stop_on_signals
from screen import ClientWindow, Display


class Report:
    def __init__(self):
        self.rows = []
        self.start = time.monotonic()

    def step(self, name, seconds, detail=""):
        self.rows.append((name, seconds, detail))
        print(f"  {name:<28} {seconds:7.2f} s  {detail}", flush=True)

    def text(self):
        lines = ["step                          time      what happened"]
        lines += [f"{n:<28} {s:7.2f} s  {d}" for n, s, d in self.rows]
        lines.append(f"{'total':<28} {time.monotonic() - self.start:7.2f} s")
        return "\n".join(lines) + "\n"


class Timer:
    def __init__(self):
        self.t = time.monotonic()

    def lap(self):
        now = time.monotonic()
        seconds, self.t = now - self.t, now
        return seconds


def tunnel_evidence(lab, server, public_key):
    """What `wg show` on the server says about the client's peer."""
    handshake, received, sent = lab.wireguard_peers(server).get(public_key, (0, 0, 0))
    if handshake == 0:
        return f"no handshake on {server.interface}"
    ago = max(0, int(time.time()) - handshake)
    return (f"{server.interface}: handshake {ago} s ago, {received} B received, "
            f"{sent} B sent")


def window_user(headless):
    """Who runs the window: the person behind sudo on their own display, else a throwaway user."""
    name = os.environ.get("SUDO_USER", "")
    if headless or not name or name == "root":
        return WINDOW_USER
    entry = pwd.getpwnam(name)
    return User(name, entry.pw_uid, True, gid=entry.pw_gid, exists=True)


def who_runs_what(system, client):
    """One line for the service and the window: the user each runs as, and its process id."""
    lines = []
    # The two programs, as ps names them.
    for name, process in ((system.service_program, system.service),
                          (system.window_program, client.process)):
        try:
            uid = os.stat(f"/proc/{process.pid}").st_uid
        except (AttributeError, FileNotFoundError):
            lines.append(f"{name} is not running")
            continue
        user = "root" if uid == 0 else client.user.name if client.user else str(uid)
        lines.append(f"{name} runs as {user} (uid {uid}, pid {process.pid})")
    return "; ".join(lines)


def public_key_of(client):
    for line in client.lines():
        if "public_key : " in line:
            return line.split("public_key : ", 1)[1].strip()
    return ""


def drive(lab, display, client, output, report, screen_grab):
    """The scripted session: settings, connect, probe, disconnect, change server, again, quit;
    then a second start that connects by itself."""
    timer = Timer()
    client.run()
    client.wait_for_status("disconnected", timeout=60)
    window = ClientWindow(display, screen_grab=screen_grab)
    report.step("start to main screen", timer.lap(), "server list loaded from the controller")
    report.step("who runs what", 0.0, who_runs_what(client.system, client))
    window.grab(output / "01-disconnected.png", screen_grab)

    # The settings page: "Connect on start" turned on, for the second start at the end.
    mark = client.mark()
    window.open_settings()
    client.wait_for("page: settings", timeout=15, since=mark)
    time.sleep(0.4)  # the page slides in
    window.grab(output / "10-settings.png", screen_grab)
    window.toggle_connect_on_start()
    time.sleep(0.2)
    mark = client.mark()
    window.go_back()
    client.wait_for("page: settings closed", timeout=15, since=mark)
    time.sleep(0.4)
    report.step("the settings page", timer.lap(), "\"Connect on start\" turned on")

    for round_number, server in enumerate(lab.servers, start=1):
        if round_number == 2:
            mark = client.mark()
            window.open_server_list()
            client.wait_for("page: server list", timeout=15, since=mark)
            time.sleep(0.4)  # the page slides in
            window.grab(output / "05-server-list.png", screen_grab)
            mark = client.mark()
            window.pick_server(1)
            client.wait_for("page: server list closed", timeout=15, since=mark)
            time.sleep(0.4)
            window.grab(output / "06-server-chosen.png", screen_grab)
            report.step("pick the second server", timer.lap(), f"{server.name} chosen")

        mark = client.mark()
        timer.lap()
        window.press_power()
        client.wait_for_status("connecting", timeout=10, since=mark)
        if round_number == 1:
            window.grab(output / "02-connecting.png", screen_grab)
        client.wait_for_status("connected", timeout=60, since=mark)
        report.step(f"power to connected ({server.name})", timer.lap(), client.texts["connected"])
        window.grab(output / ("03-connected.png" if round_number == 1
                              else "07-connected-second.png"), screen_grab)

        if round_number == 2:
            # The server cannot change under a running tunnel: the screen says so.
            mark = client.mark()
            window.open_server_list()
            line = client.wait_for("dialog: ", timeout=10, since=mark)
            time.sleep(0.3)
            window.grab(output / "08-alert.png", screen_grab)
            mark = client.mark()
            window.press_dialog_button()
            client.wait_for("dialog closed", timeout=10, since=mark)
            report.step("change server while connected", timer.lap(),
                        line.split("dialog: ", 1)[1])

        status, address = lab.probe()
        if status != 200:
            raise RuntimeError(f"the probe through the tunnel failed: {address}")
        report.step(f"HTTPS to {PROBE_HOST}", timer.lap(),
                    f"{status} from {address}; {tunnel_evidence(lab, server, public_key_of(client))}")
        if round_number == 1:
            server_goes_away(lab, client, window, server, output, report, timer, screen_grab)

        mark = client.mark()
        window.press_power()
        client.wait_for_status("disconnected", timeout=60, since=mark)
        report.step(f"power to disconnected", timer.lap(), client.texts["disconnected"])
        if round_number == 1:
            window.grab(output / "04-disconnected.png", screen_grab)
        status, error = lab.probe(timeout=3)
        report.step("HTTPS without the tunnel", timer.lap(),
                    "fails as it should" if status == 0 else f"answered {status}: not expected")

    # Quit from the tray menu, as a person would: right-click, the last entry ("Exit").
    display.open_tray_menu()
    display.grab(output / "09-tray-menu.png", (display.size[0] - 400, 0, 400, 200), screen_grab)
    display.choose_last_tray_entry()
    code = client.process.wait(30)
    if code is None:
        raise RuntimeError("ostrevan did not quit from its tray menu")
    report.step("quit from the tray menu", timer.lap(), f"exit code {code}")
    left = [name for name in (client.conn_conf,) if name.exists()] + lab.client_tunnel_links()
    report.step("nothing left behind", 0.0, "yes" if not left else f"left: {left}")

    # A second start connects by itself, as the settings asked; then it is quit again.
    timer.lap()
    mark = client.mark()
    client.run()
    client.wait_for("connect on start", timeout=60, since=mark)
    client.wait_for_status("connected", timeout=60, since=mark)
    window = ClientWindow(display, screen_grab=screen_grab)
    report.step("second start, connect on start", timer.lap(), client.texts["connected"])
    window.grab(output / "11-connected-on-start.png", screen_grab)
    display.open_tray_menu()
    display.choose_last_tray_entry()
    code = client.process.wait(30)
    if code is None:
        raise RuntimeError("ostrevan did not quit from its tray menu after its second start")
    left = [name for name in (client.conn_conf,) if name.exists()] + lab.client_tunnel_links()
    report.step("quit again, nothing left behind", timer.lap(),
                "yes" if not left else f"left: {left}")


def server_goes_away(lab, client, window, server, output, report, timer, screen_grab):
    """The server stops answering while connected: the window says "Reconnecting…" and, once
    the server is back, connected again. A resume from sleep makes the service check the peer at
    once (else it would wait for the handshake to grow old)."""
    mark = client.mark()
    lab.pause_server(server)
    client.system.login_manager().prepare_for_sleep(False)
    # The next status is the reconnecting one (in the window's language).
    line = client.wait_for("status: ", timeout=200, since=mark)
    if any("status: " + client.texts[key] in line
           for key in ("connected", "disconnected", "connecting")):
        raise RuntimeError(f"the window did not say it is reconnecting: {line}")
    time.sleep(0.3)
    window.grab(output / "12-reconnecting.png", screen_grab)
    report.step(f"{server.name} paused, a resume", timer.lap(), line.split("status: ", 1)[1])
    mark = client.mark()
    lab.resume_server(server)
    client.wait_for_status("connected", timeout=200, since=mark)
    time.sleep(0.3)
    window.grab(output / "13-reconnected.png", screen_grab)
    status, address = lab.probe()
    if status != 200:
        raise RuntimeError(f"the probe through the tunnel brought back failed: {address}")
    report.step(f"{server.name} back", timer.lap(),
                f"{client.texts['connected']}; HTTPS {status} from {address}")


def watch(client):
    """A person drives the window: show what the screen says until the program exits."""
    client.run()
    print(f"demo: {who_runs_what(client.system, client)}", flush=True)
    print("The window is open: press the power button, pick a server from the list, quit from "
          "the tray menu (or press Ctrl+C here).", flush=True)
    seen = 0
    while client.process.running():
        lines = client.screen_lines()
        for line in lines[seen:]:
            print(f"  screen: {line}", flush=True)
        seen = len(lines)
        time.sleep(0.2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--headless", action="store_true",
                        help="run on Xvfb and drive the window even when a display is present")
    parser.add_argument("--language", choices=["en", "ko"], default="en")
    parser.add_argument("--build", default=str(Lab.source_dir() / "build"))
    parser.add_argument("--output", default=None,
                        help="screenshots and report (default: BUILD/demo/LANGUAGE)")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("demo: run as root (it makes network namespaces and a tunnel inside them)")
    headless = args.headless or not (os.environ.get("DISPLAY") or
                                      os.environ.get("WAYLAND_DISPLAY"))
    build = pathlib.Path(args.build)
    output = pathlib.Path(args.output or build / "demo" / args.language)
    output.mkdir(parents=True, exist_ok=True)
    stop_on_signals()

    work = pathlib.Path(tempfile.mkdtemp(prefix="tarvoneth-demo-"))
    lab = Lab(build, work)
    user = window_user(headless)
    # The product's own programs, over the lab's folders at the product's places.
    system = ClientSystem(lab, USERS if user in USERS else USERS + (user,), real_programs=True)
    display = Display(work, headless)
    client = Client(system, display if headless else None, work, args.language, user=user)
    report = Report()
    failed = None
    try:
        timer = Timer()
        lab.start()
        report.step("namespaces and servers", timer.lap(),
                    f"srv: {', '.join(s.interface for s in lab.servers)} and the controller; cli")
        system.start()
        report.step("service and polkit in cli", timer.lap(),
                    f"tarvonethd as root; the window as {user.name}")
        display.start()
        if headless:
            print(f"demo: driving the window on Xvfb {display.name}", flush=True)
            drive(lab, display, client, output, report, str(build / "bin/screen_grab"))
        else:
            watch(client)
    except Stop as stop:
        # Ctrl+C is how a person ends the demo on their own display.
        failed = f"stopped by {stop}" if headless else None
    except Exception as error:  # the report says what failed; the clean-up still runs
        failed = f"{type(error).__name__}: {error}"
    finally:
        ignore_stop_signals()
        client.stop()
        if client.output.exists():
            shutil.copy(client.output, output / "client-output.txt")
            problems = client.ui_layer_problems()
            report.step("UI-layer warnings in the client's output", 0,
                        "none" if not problems else "\n    ".join([""] + problems))
            if problems and headless and not failed:
                failed = f"the UI layer printed {len(problems)} warning(s)"
        display.close()
        system.close()
        lab.close()
        shutil.rmtree(work, ignore_errors=True)
    (output / "report.txt").write_text(report.text() + (f"FAILED: {failed}\n" if failed else ""))
    print(f"demo: screenshots and report in {output}")
    if failed:
        print(f"demo: {failed}", file=sys.stderr)
        return 1
    print("demo: done; namespaces, interfaces, processes and files removed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
