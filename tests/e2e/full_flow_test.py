"""The real client end to end: in a client namespace, the VPN service as root and the window as
an unprivileged user (one case keeps a root window); the demo controller and two WireGuard
servers in a server namespace; the window on Xvfb driven with real X input. What the screen
shows is read from the program's own developer log (its screen lines).

Run as root: python3 full_flow_test.py --build BUILD_DIR [unittest arguments]
"""

import json
import os
import pathlib
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/demo"))

from client import Client  # noqa: E402
from processes import Background, capture  # noqa: E402
from client_system import OTHER_USER, REFUSED_USER  # noqa: E402
from namespace_state import client_namespace_state, root_namespace_state  # noqa: E402
from lab import OUTSIDE_ADDRESS  # noqa: E402
from lab_parts import LabParts  # noqa: E402
from polling import poll_until, wait_until  # noqa: E402
from screen import LIST_ROWS, UPDATE_YES, ClientWindow, Display, Image  # noqa: E402
from test_arguments import build_and_unittest_arguments  # noqa: E402

BUILD = None
STATUS_NOTIFIER_HOST = pathlib.Path(__file__).resolve().parent / "support/status_notifier_host.py"
REFUSING_NFT = pathlib.Path(__file__).resolve().parent / "support/refusing_nft"
NOT_UNDERSTOOD = ("dialog: Error | The VPN service sent an answer that could not be understood. "
                  "Try again later.")
NOT_RUNNING = "dialog: Error | The VPN service on this computer is not running."
NOT_ALLOWED = "dialog: Error | You are not allowed to control the VPN on this computer."
IN_USE = "dialog: Error | The VPN is in use by another user of this computer."
BLOCK_FAILED = ("dialog: Error | The VPN did not connect: traffic outside the VPN could not be "
                "blocked.")


class StatusNotifierDesktop:
    """A desktop whose tray is a StatusNotifier host: a session bus of its own (dbus-daemon with
    its own configuration on a unix:path= address, open to every user, since the window runs as
    one) and the watcher with a host on it, there before the window starts. The bus runs where
    `enter` puts it: the client's namespace, whose users it must know to let the window in."""

    def __init__(self, work_dir, enter):
        # In /tmp, which the client's namespace shares, readable by the window's user.
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="tarvoneth-sni-"))
        os.chmod(self.folder, 0o755)
        self.work_dir = pathlib.Path(work_dir)
        self.address = f"unix:path={self.folder / 'bus'}"
        (self.folder / "bus.conf").write_text(f"""<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{self.address}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
""")
        self.bus = Background(
            enter(["dbus-daemon", "--nofork", f"--config-file={self.folder}/bus.conf"]),
            self.work_dir / "session-bus.out")
        self.wait_for(lambda: (self.folder / "bus").exists(), "the session bus did not start")
        ready = self.folder / "host-ready"
        self.host = Background(["/usr/bin/python3", str(STATUS_NOTIFIER_HOST), "serve",
                                self.address, str(ready)], self.work_dir / "sni-host.out")
        self.wait_for(ready.exists, "the StatusNotifier host did not start")

    @staticmethod
    def wait_for(condition, message, timeout=10):
        wait_until(condition, timeout, message)

    def ask(self, *args):
        return capture(["/usr/bin/python3", str(STATUS_NOTIFIER_HOST), args[0], self.address,
                        *args[1:]])

    def items(self):
        return self.ask("items").split()

    def show(self, item):
        return json.loads(self.ask("show", item))

    def click(self, item, label):
        self.ask("click", item, label)

    def close(self):
        for process in (self.host, self.bus):
            process.stop()
        subprocess.run(["rm", "-rf", str(self.folder)])


class FullFlow(unittest.TestCase):
    def setUp(self):
        self.assertEqual(os.geteuid(), 0, "the end-to-end tests run as root (network namespaces)")
        self.root_before = root_namespace_state()
        self.parts = LabParts(BUILD, "tarvoneth-e2e-", "e")
        self.lab, self.system, self.display = self.parts.lab, self.parts.system, self.parts.display
        self.work = self.parts.work
        self.client = Client(self.system, self.display, self.work)
        self.others = []  # more windows and their displays
        self.addCleanup(self.cleanUp)
        self.display.start()

    def cleanUp(self):
        for client in [self.client] + [c for c, _ in self.others]:
            client.stop()
            self.assertEqual(client.ui_layer_problems(), [], "the UI layer printed no warning")
        for _, display in self.others:
            display.close()
        self.parts.close()
        self.assertEqual(self.parts.namespaces_left(), [], "the lab's namespaces are gone")
        self.assertEqual(root_namespace_state(), self.root_before,
                         "the machine's network changed")

    # --- helpers ------------------------------------------------------------------------------

    def start_lab(self, **options):
        self.lab.start(**options)
        self.system.start()

    def client_tables(self):
        return subprocess.run(self.lab.in_cli(["nft", "list", "tables"]), capture_output=True,
                              text=True, check=True).stdout

    def start_client(self):
        self.client.run()
        self.client.wait_for_status("disconnected", timeout=60)
        self.window = ClientWindow(self.display, screen_grab=self.screen_grab())

    def press_power(self, until, timeout=60):
        mark = self.client.mark()
        self.window.press_power()
        return self.client.wait_for_status(until, timeout=timeout, since=mark)

    def connect(self):
        self.press_power("connected")
        self.assertTrue(self.client.conn_conf.exists())

    def private_key(self):
        for line in self.client.conn_conf.read_bytes().decode("utf-16-le").splitlines():
            if line.startswith("PrivateKey"):
                return line.split("=", 1)[1].strip()
        self.fail("conn.conf holds no private key")

    def assertTunnelDown(self):
        self.assertEqual(self.lab.client_tunnel_links(), [], "no tunnel interface in the client")
        self.assertFalse(self.client.conn_conf.exists(), "conn.conf is deleted")
        self.assertEqual(self.lab.probe(timeout=3)[0], 0, "no route to the probe host")

    def assertNothingLeft(self):
        """After the program has quit: no tunnel, no service state, no conn.conf."""
        self.assertTunnelDown()
        self.assertFalse((self.system.services_dir / "TRVPN").exists(),
                         "the tunnel service is removed")

    def assertBackWithoutAWord(self, mark):
        """The window connects again by itself after `mark`, never having shown "VPN
        Disconnected" or a dialog; its tunnel works, and a press takes it down."""
        self.client.wait_for_status("connected", timeout=60, since=mark)
        shown = self.client.screen_lines(mark)
        self.assertNotIn("status: " + self.client.texts["disconnected"], shown)
        self.assertFalse([line for line in shown if line.startswith("dialog: ")], shown)
        self.assertEqual(self.lab.probe()[0], 200)
        self.press_power("disconnected")
        self.assertTunnelDown()

    def wait_for_tunnel_down(self, timeout):
        if not poll_until(lambda: (not self.lab.client_tunnel_links()
                                   and not self.client.conn_conf.exists()), timeout, poll=0.1):
            self.fail(f"the tunnel is still up after {timeout} s")

    def another_window(self, user):
        """A second window of another user, on a display of its own."""
        display = Display(self.work / f"display-{user.name}", headless=True)
        display.work_dir.mkdir()
        display.start()
        client = Client(self.system, display, self.work, name=user.name, user=user)
        self.others.append((client, display))
        client.run()
        client.wait_for_status("disconnected", timeout=60)
        return client, ClientWindow(display, screen_grab=self.screen_grab())

    def wait_for_exit(self, timeout=30):
        code = self.client.process.wait(timeout)
        self.assertIsNotNone(code, "ostrevan quit")
        return code

    # --- the flow -----------------------------------------------------------------------------

    def test_connect_probe_disconnect_quit_from_the_tray(self):
        self.start_lab()
        self.start_client()
        self.connect()
        key = self.private_key()
        self.assertEqual(self.client.status(), "VPN Connected")
        status, address = self.lab.probe()
        self.assertEqual((status, address), (200, "10.77.0.1"), "the probe answers through the tunnel")
        handshake = self.lab.wireguard_peers(self.lab.servers[0])
        self.assertTrue(any(h > 0 and rx > 0 for h, rx, _ in handshake.values()), handshake)

        self.press_power("disconnected")
        self.assertTunnelDown()

        # Quit as a person does: the tray icon's menu, its last entry.
        self.display.open_tray_menu()
        self.display.choose_last_tray_entry()
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertNothingLeft()

        # The private key was in conn.conf while connected, and nowhere else.
        logs = [path.read_bytes().decode("utf-16-le", errors="replace")
                for path in self.client.day_logs()]
        self.assertTrue(logs, "the service wrote the day's log")
        outputs = {"the client's output": self.client.output.read_text(errors="replace"),
                   "the service's output": self.system.service_output.read_text(errors="replace"),
                   "the controller's output": self.lab.controller_output.read_text(),
                   "the day's log": "\n".join(logs)}
        for name, text in outputs.items():
            self.assertNotIn(key, text, f"the private key appears in {name}")

    def test_a_root_window_connects_and_its_quit_takes_the_tunnel_down(self):
        self.client = Client(self.system, self.display, self.work, name="root", user=None)
        self.start_lab()
        self.start_client()
        self.connect()
        self.assertEqual(self.lab.probe()[0], 200)
        mark = self.client.mark()
        self.assertEqual(self.client.quit_by_signal(signal.SIGTERM), 0)
        self.assertNothingLeft()
        # Quitting is not losing the tunnel: nothing on the way out says it is coming back.
        self.assertNotIn("status: " + self.client.texts["reconnecting"],
                         self.client.screen_lines(mark))
        self.assertNotIn("tunnel lost", "\n".join(self.client.lines()[mark:]))

    def test_a_second_start_while_connected_keeps_the_tunnel(self):
        self.start_lab()
        self.start_client()
        self.connect()
        second = self.client.launch()
        self.assertEqual(second.wait(30), 1, "the second start hands over and exits with 1")
        self.assertTrue(self.client.process.running())
        self.assertEqual(self.client.status(), "VPN Connected")
        self.assertEqual(self.lab.probe()[0], 200, "the tunnel is still up")
        # Ctrl+C in the terminal quits it the way closing it does.
        self.assertEqual(self.client.quit_by_signal(signal.SIGINT), 0)
        self.assertNothingLeft()

    def test_a_newer_client_on_the_controller_is_offered_and_can_be_declined(self):
        self.start_lab(version="99.0.0")
        self.client.run()
        self.client.wait_for("update dialog: ", timeout=60)
        self.window = ClientWindow(self.display)
        mark = self.client.mark()
        # A click on the dimmed surround declines it; the main screen is usable underneath.
        self.window.click((20, 590))
        self.client.wait_for_status("disconnected", timeout=30)
        self.connect()
        self.press_power("disconnected")
        self.assertNotIn("update dialog: ", "\n".join(self.client.screen_lines(mark)))

    def test_yes_on_the_update_dialog_opens_the_download_page(self):
        # The desktop's URL opener, replaced by one that writes down what it was given.
        stand_ins = self.system.root / "stand-ins"
        stand_ins.mkdir(mode=0o755)
        opened = self.client.home / "opened-urls"
        opener = stand_ins / "xdg-open"
        opener.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> {opened}\n")
        opener.chmod(0o755)
        self.client.path_first = [stand_ins]
        self.start_lab(version="99.0.0")
        self.client.run()
        self.client.wait_for("update dialog: ", timeout=60)
        self.window = ClientWindow(self.display)
        time.sleep(0.3)
        self.window.click(UPDATE_YES)
        poll_until(opened.exists, 15, poll=0.1)
        self.assertEqual(opened.read_text(), "https://controller.tarvoneth.test/download/linux\n")

    def test_the_server_list_marks_the_held_server_refreshes_and_returns_the_pick(self):
        self.start_lab()
        self.start_client()
        mark = self.client.mark()
        self.window.open_server_list()
        self.client.wait_for("page: server list", timeout=15, since=mark)
        time.sleep(0.5)  # the page slides in
        image = self.window.image(self.work / "list.ppm", self.screen_grab())
        bars = {"green": "#08C86C", "grey": "#D2D2D2"}
        # Seoul is held (the first server) and has four bars lit; Tokyo two.
        for row, lit, marked in ((0, 4, True), (1, 2, False)):
            x, y = LIST_ROWS[row]
            with self.subTest(row=row):
                self.assertEqual(image.runs(y + 13, 300, 395, bars, 12),
                                 ["green"] * lit + ["grey"] * (5 - lit), "the five bars")
                self.assertEqual(image.near((40, y - 20), "#FFFFFF", 3), marked, "background")
                self.assertEqual(image.near((40, y - 20), "#EEEEEE", 3), not marked)
                outline = any(image.near((x, edge), "#0C73EF", 60)
                              for edge in range(y - 34, y - 24))
                self.assertEqual(outline, marked, "the blue outline of the held server")

        controller_lists = self.lab.controller_output.read_text().count("/server/list")
        mark = self.client.mark()
        self.window.refresh_server_list()
        self.client.wait_for("server list ", timeout=15, since=mark)
        self.assertGreater(self.lab.controller_output.read_text().count("/server/list"),
                           controller_lists, "the refresh asked the controller again")

        mark = self.client.mark()
        self.window.pick_server(1)
        self.client.wait_for("page: server list closed", timeout=15, since=mark)
        self.connect()
        self.assertEqual(self.lab.probe()[0], 200)
        tokyo, seoul = (self.lab.wireguard_peers(s) for s in reversed(self.lab.servers))
        self.assertTrue(any(handshake > 0 for handshake, _, _ in tokyo.values()),
                        "the tunnel goes to the picked server")
        self.assertEqual(seoul, {}, "and not to the first")
        self.press_power("disconnected")

    def test_the_tray_follows_the_connection_and_exit_takes_the_tunnel_down(self):
        self.start_lab()
        self.start_client()
        self.client.wait_for("tray menu: Show | Hide | Exit")
        self.client.wait_for("tray icon: assets/try_off.ico")
        self.assertFalse(self.tray_icon_is_teal())
        for press in range(3):
            connected = press % 2 == 0
            mark = self.client.mark()
            self.press_power("connected" if connected else "disconnected")
            self.client.wait_for("tray menu: " + ("Disconnect" if connected else "Connect") +
                                 " | - | Show | Hide | Exit", timeout=10, since=mark)
            self.client.wait_for("tray icon: assets/" + ("try_on" if connected else "try_off") +
                                 ".ico", timeout=10, since=mark)
            time.sleep(0.3)
            self.assertEqual(self.tray_icon_is_teal(), connected, "the icon by pixels")

        # Exit from the tray while connected: the tunnel goes down with the program, and nothing
        # on the way out says it is coming back.
        mark = self.client.mark()
        self.display.open_tray_menu()
        self.display.choose_last_tray_entry()
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertNothingLeft()
        self.assertNotIn("tray icon: assets/try_wait.ico", self.client.screen_lines(mark))
        self.assertNotIn("tunnel lost", "\n".join(self.client.lines()[mark:]))

    def test_a_status_notifier_tray_follows_the_connection_and_its_exit_quits(self):
        # A modern desktop: no XEmbed tray, a StatusNotifier host on the session bus.
        self.display.tray.stop()
        self.display.tray = None
        self.start_lab()
        desktop = StatusNotifierDesktop(self.work, self.system.enter)
        self.addCleanup(desktop.close)
        self.client.extra_environment["DBUS_SESSION_BUS_ADDRESS"] = desktop.address
        self.start_client()
        self.client.wait_for("tray icon: assets/try_off.ico")
        items = desktop.items()
        self.assertEqual(len(items), 1, "the window's item registered with the watcher")
        item = items[0]

        def wait_for_item(menu, teal):
            def showing():
                shown = desktop.show(item)
                icon = shown["icon"] or {}
                return shown if shown["menu"] == menu and (icon.get("teal", 0) > 20) == teal else None
            shown = poll_until(showing, 10, poll=0.1)
            if not shown:
                self.fail(f"the item shows {desktop.show(item)}, not the menu {menu} with a "
                          f"{'teal' if teal else 'grey'} icon")
            return shown

        shown = wait_for_item(["Show", "Hide", "Exit"], teal=False)
        self.assertGreaterEqual(shown["icon"]["width"], 16, "the icon goes as pixels")
        self.assertEqual((shown["title"], shown["id"]), ("Tarvoneth VPN", "Tarvoneth VPN"),
                         "the desktop shows the product's name, not the program's file")
        for press in range(2):
            connected = press % 2 == 0
            self.press_power("connected" if connected else "disconnected")
            wait_for_item([("Disconnect" if connected else "Connect"), "-", "Show", "Hide",
                           "Exit"], teal=connected)

        # Connected again, then "Exit" from the desktop's menu: the tunnel goes down with it.
        self.connect()
        wait_for_item(["Disconnect", "-", "Show", "Hide", "Exit"], teal=True)
        desktop.click(item, "Exit")
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertNothingLeft()
        # The watcher drops the item when the program's bus name goes.
        desktop.wait_for(lambda: desktop.items() == [], "the item is still registered")

    def screen_grab(self):
        return str(self.lab.bin_dir / "screen_grab")

    def tray_icon_is_teal(self):
        """Whether the tray shows the connected icon (teal) rather than the idle one (grey)."""
        x, y = self.display.tray_icon_centre()
        path = self.work / "tray.ppm"
        self.display.grab(path, (x - 8, y - 8, 16, 16), self.screen_grab())
        image = Image(path)
        teal = 0
        for py in range(image.height):
            for px in range(image.width):
                red, green, blue = image.pixel(px, py)
                teal += green > red + 60 and blue > red + 40
        return teal > 20

    # --- faults -------------------------------------------------------------------------------

    def test_controller_down_at_start_shows_a_dialog_whose_button_exits(self):
        self.start_lab(controller=False)
        self.client.run()
        self.client.wait_for("dialog: Error | Can not connect to server.", timeout=60)
        window = ClientWindow(self.display, screen_grab=self.screen_grab())
        window.press_dialog_button()
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertNothingLeft()

    def test_controller_failures_on_connect_leave_the_screen_disconnected(self):
        self.start_lab()
        self.start_client()
        cases = [
            ("a 500 answer", {"status": 500, "body": "<html>broken</html>",
                              "content_type": "text/html"},
             "dialog: 500 | Internal Server Error"),
            ("no JSON", {"body": "{\"code\": \"v-0000\", \"da", "content_type": "application/json"},
             NOT_UNDERSTOOD),
            ("the wrong shape", {"envelope": {"code": "v-0000", "data": 42}}, NOT_UNDERSTOOD),
        ]
        for name, fault, dialog in cases:
            with self.subTest(name):
                self.lab.stop_controller()
                self.lab.start_controller(faults={"connect/active": fault})
                mark = self.client.mark()
                self.window.press_power()
                self.client.wait_for_status("connecting", timeout=10, since=mark)
                self.client.wait_for_status("disconnected", timeout=40, since=mark)
                self.client.wait_for(dialog, timeout=10, since=mark)
                mark = self.client.mark()
                self.window.press_dialog_button()
                self.client.wait_for("dialog closed", timeout=10, since=mark)
                self.assertTunnelDown()
        # Still actionable: with the controller well again, the same window connects.
        self.lab.stop_controller()
        self.lab.start_controller()
        self.connect()
        self.assertEqual(self.lab.probe()[0], 200)
        self.press_power("disconnected")
        self.assertTunnelDown()

    def test_a_wireguard_server_that_answers_nothing_leaves_no_tunnel_up(self):
        self.start_lab()
        # The server listens elsewhere: the client's handshakes go unanswered.
        server = self.lab.servers[0]
        subprocess.run(self.lab.in_srv(["wg", "set", server.interface, "listen-port", "51899"]),
                       check=True)
        self.start_client()
        mark = self.client.mark()
        self.window.press_power()
        # The probe gives up after its time limit; the tunnel is then taken down, and the user
        # is told that the server did not answer.
        self.client.wait_for_status("disconnected", timeout=60, since=mark)
        self.client.wait_for("dialog: Error | The VPN server did not answer.", timeout=10,
                             since=mark)
        self.assertNotIn("status: VPN Connected", "\n".join(self.client.screen_lines(mark)))
        self.assertTunnelDown()
        self.assertTrue(self.client.process.running())
        self.assertEqual(self.client.quit_by_signal(signal.SIGTERM), 0)
        self.assertNothingLeft()

    def test_a_traffic_block_that_cannot_rise_fails_the_connect_and_starts_no_tunnel(self):
        # A firewall that refuses every change: the service's block cannot rise.
        self.system.nft = REFUSING_NFT
        self.start_lab()
        self.start_client()
        clean = client_namespace_state(self.lab)
        before = self.lab.outside_packets()
        mark = self.client.mark()
        self.window.press_power()
        self.client.wait_for(BLOCK_FAILED, timeout=60, since=mark)
        self.client.wait_for_status("disconnected", timeout=10, since=mark)
        self.assertNotIn("status: VPN Connected", "\n".join(self.client.screen_lines(mark)))
        self.wait_for_tunnel_down(30)
        self.assertTunnelDown()
        self.assertEqual(client_namespace_state(self.lab), clean, "no rule, route or table left")
        self.assertEqual(self.lab.outside_packets(), before, "nothing reached the outside host")
        self.assertNotIn("tunnel start", self.system.service_lines(),
                         "the agent was never asked to start the tunnel")

    # --- the service and its users --------------------------------------------------------------

    def test_a_refused_user_is_told_why_and_no_tunnel_starts(self):
        self.client = Client(self.system, self.display, self.work, name="refused",
                             user=REFUSED_USER)
        self.start_lab()
        self.start_client()
        mark = self.client.mark()
        self.window.press_power()
        self.client.wait_for(NOT_ALLOWED, timeout=60, since=mark)
        self.client.wait_for_status("disconnected", timeout=10, since=mark)
        self.assertTunnelDown()
        self.assertTrue(any("may not modifyTunnel: polkit refused it" in line
                            for line in self.system.service_lines()))

    def test_another_users_tunnel_is_shown_as_theirs_and_cannot_be_taken_over(self):
        self.start_lab()
        self.start_client()
        self.connect()
        other, other_window = self.another_window(OTHER_USER)
        # The second window learns from the service that a tunnel is up and is not its own.
        other.wait_for_status("elsewhere", timeout=30)
        mark = other.mark()
        other_window.press_power()
        other.wait_for(IN_USE, timeout=60, since=mark)
        time.sleep(1)
        self.assertEqual(other.status(), other.texts["elsewhere"])
        self.assertFalse([line for line in other.screen_lines(mark)
                          if line.startswith("status: ")], "a press starts no run")
        self.assertEqual(self.client.status(), "VPN Connected")
        self.assertEqual(self.lab.probe()[0], 200, "the first user's tunnel is untouched")
        mark = other.mark()
        self.press_power("disconnected")
        self.assertTunnelDown()
        # Once it is down, the second window is free to connect.
        other.wait_for_status("disconnected", timeout=30, since=mark)
        self.assertFalse([line for line in other.screen_lines(mark)
                          if line.startswith("dialog: ")])

    def test_the_service_killed_while_connected_and_started_again(self):
        self.start_lab()
        self.start_client()
        self.connect()
        mark = self.client.mark()
        self.system.stop_service(signal.SIGKILL)
        # The killed service leaves the tunnel up (it fails closed): the window brings it back
        # rather than say "VPN Disconnected" while traffic flows through it.
        self.client.wait_for_status("reconnecting", timeout=10, since=mark)
        self.assertEqual(self.lab.probe()[0], 200, "the tunnel still carries traffic")
        self.system.start_service()
        # The service started again clears what the killed one left, and the window's tunnel
        # is its own again.
        self.client.wait_for("connected to the VPN service", timeout=30, since=mark)
        self.assertBackWithoutAWord(mark)

    def test_a_service_restart_while_connected_is_ridden_through(self):
        self.start_lab()
        self.start_client()
        self.connect()
        mark = self.client.mark()
        self.assertEqual(self.system.stop_service(signal.SIGTERM), 0)
        self.client.wait_for_status("reconnecting", timeout=10, since=mark)
        self.system.start_service()
        self.assertBackWithoutAWord(mark)

    def test_a_restart_under_socket_activation_keeps_the_block_only_for_a_window_still_there(self):
        """As the package runs it, a socket the service is started on (systemd's there): its
        stop keeps a connected window's traffic block, so nothing gets out while the service is
        away, and the window's reconnect, which starts the service again, replaces it. A window
        killed meanwhile never comes back for its block: the next start lowers it at once."""
        self.lab.start()
        self.system.start_service = self._activated(self.system.start_service)
        self.system.start()
        self.start_client()
        self.connect()

        mark = self.client.mark()
        self.assertEqual(self.system.stop_service(signal.SIGTERM), 0)
        self.client.wait_for_status("reconnecting", timeout=10, since=mark)
        self.assertTrue(any("keeping the traffic block for the window's reconnect" in line
                            for line in self.system.service_lines()))
        # Quick checks: the window waits for the service for the test build's bound (15 s)
        # from the stop on.
        self.assertIn("table inet tarvoneth", self.client_tables(), "the block is kept")
        self.assertEqual(self.lab.client_tunnel_links(), [], "the tunnel went with the stop")
        before = self.lab.outside_packets()
        self.assertFalse(self.lab.reach("tcp", OUTSIDE_ADDRESS, timeout=1))
        self.assertEqual(self.lab.outside_packets(), before, "nothing reached the outside host")
        self.system.start_service()
        self.assertBackWithoutAWord(mark)
        self.assertNotIn("table inet tarvoneth", self.client_tables(), "the window's own went "
                         "with its disconnect")

        self.connect()
        self.assertEqual(self.system.stop_service(signal.SIGTERM), 0)
        self.client.process.process.kill()
        self.client.process.wait(10)
        self.assertIn("table inet tarvoneth", self.client_tables())
        start = len(self.system.service_lines())
        self.system.start_service()
        # Whoever connects first starts the service (here a client that only connects).
        with socket.socket(socket.AF_UNIX) as anyone:
            anyone.connect(str(self.system.socket))
            poll_until(lambda: "table inet tarvoneth" not in self.client_tables(), 30, poll=0.1)
        self.assertNotIn("table inet tarvoneth", self.client_tables(), "no block is left")
        self.assertTrue(any("has gone" in line for line in self.system.service_lines()[start:]),
                        self.system.service_lines()[start:])

    @staticmethod
    def _activated(start_service):
        return lambda *args, **kwargs: start_service(*args, activated=True, **kwargs)

    def test_a_service_that_stays_away_is_given_up_once_past_the_bound(self):
        self.start_lab()
        self.start_client()
        self.connect()
        mark = self.client.mark()
        self.assertEqual(self.system.stop_service(signal.SIGTERM), 0)
        self.client.wait_for_status("reconnecting", timeout=10, since=mark)
        # The test window's bound is 15 s.
        self.client.wait_for_status("disconnected", timeout=60, since=mark)
        time.sleep(1)
        shown = self.client.screen_lines(mark)
        self.assertEqual([line for line in shown if line.startswith("dialog: ")], [NOT_RUNNING])
        self.assertTunnelDown()
        self.assertNotIn("table inet tarvoneth", self.client_tables(), "no traffic block is left")

    def test_a_leftover_kernel_like_tunnel_is_removed_when_the_service_starts(self):
        self.lab.start()
        clean = client_namespace_state(self.lab)
        self.lab.leave_kernel_like_tunnel()
        self.assertNotEqual(client_namespace_state(self.lab), clean, "the lab left a tunnel")
        self.system.start()
        poll_until(lambda: client_namespace_state(self.lab) == clean, 30, poll=0.1)
        self.assertEqual(client_namespace_state(self.lab), clean,
                         "no interface, rule, route or nft table of the tunnel is left")
        self.assertEqual(self.lab.client_tunnel_links(), [])
        self.assertTrue(any("removing the leftover interface" in line
                            for line in self.system.service_lines()))

    def test_the_window_killed_while_connected_has_its_tunnel_taken_down(self):
        self.start_lab()
        self.start_client()
        self.connect()
        self.client.process.process.kill()
        self.client.process.wait(10)
        # Generous: how quickly is the benchmark's business.
        self.wait_for_tunnel_down(30)
        self.assertNothingLeft()
        self.assertTrue(any("has gone: taking the tunnel down" in line
                            for line in self.system.service_lines()))

    def test_hostile_local_clients_do_not_hold_up_the_window(self):
        self.start_lab()
        self.start_client()
        hostile = HostileClients(self.system.socket)
        self.addCleanup(hostile.close)
        hostile.start()
        for _ in range(2):
            self.connect()
            self.assertEqual(self.lab.probe()[0], 200)
            self.press_power("disconnected")
        self.assertTrue(hostile.dropped(), "the service dropped the garbage, the oversized "
                        "frame and the client that never reads")
        journal = "\n".join(self.system.service_lines())
        for line in ("malformed frame", "is over the limit", "does not read its answers",
                     "refused a connection of uid 0"):
            self.assertIn(line, journal)


class HostileClients:
    """Local clients that misbehave on the service's socket: garbage, an oversized length, half
    a frame and then silence, a flood of connections, and one that calls and never reads."""

    def __init__(self, path):
        self.path = str(path)
        self.sockets = {}
        self.deaf_thread = None

    def connect(self):
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        client.connect(self.path)
        return client

    def start(self):
        self.sockets["garbage"] = self.connect()
        self.sockets["garbage"].sendall(b"\x09\x00\x00\x00garbage!!")
        self.sockets["oversized"] = self.connect()
        self.sockets["oversized"].sendall(b"\xff\xff\xff\x7f\x01")
        self.sockets["half"] = self.connect()
        self.sockets["half"].sendall(b"\x28\x00\x00\x00\x01\x09\x00")
        self.sockets["deaf"] = self.connect()
        self.sockets["deaf"].setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        method = b"getClientInfo"
        call = bytes([6, len(method)]) + method + b"\x00"
        frame = struct.pack("<IBI", 5 + len(call), 1, 1) + call
        self.deaf_thread = threading.Thread(target=self._flood_calls, args=(frame,), daemon=True)
        self.deaf_thread.start()
        self.crowd = [self.connect() for _ in range(40)]

    def _flood_calls(self, frame):
        try:
            for _ in range(20000):
                self.sockets["deaf"].sendall(frame)
        except OSError:
            pass  # dropped by the service, as it should be

    def dropped(self, timeout=60):
        """Whether the service has closed the garbage, the oversized and the deaf connections."""
        deadline = time.monotonic() + timeout
        self.deaf_thread.join(timeout)  # its calls end when the service drops it
        for name in ("garbage", "oversized", "deaf"):
            client = self.sockets[name]
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                client.settimeout(left)
                try:
                    if not client.recv(65536):
                        break
                except ConnectionResetError:
                    break
                except socket.timeout:
                    return False
        return True

    def close(self):
        for client in list(self.sockets.values()) + getattr(self, "crowd", []):
            client.close()



if __name__ == "__main__":
    BUILD, unittest_argv = build_and_unittest_arguments(sys.argv)
    unittest.main(argv=unittest_argv, verbosity=2)
