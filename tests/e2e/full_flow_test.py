"""The real client end to end: ostrevan in a client namespace, the demo controller and two
WireGuard servers in a server namespace, the window on Xvfb driven with real X input. What the
screen shows is read from the program's own developer log (its screen lines).

Run as root: python3 full_flow_test.py --build BUILD_DIR [unittest arguments]
"""

import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/demo"))

from client import Client  # noqa: E402
from lab import Lab  # noqa: E402
from screen import LIST_ROWS, UPDATE_YES, ClientWindow, Display, Image  # noqa: E402

BUILD = None
NOT_UNDERSTOOD = ("dialog: Error | The VPN service sent an answer that could not be understood. "
                  "Try again later.")
SERVICE_STATE = pathlib.Path("/run/tarvoneth/TRVPN")


def root_namespace_state():
    """The machine's own routes, rules, addresses and resolv.conf: nothing here may change."""
    commands = [["ip", "route", "show", "table", "all"], ["ip", "rule", "show"],
                ["ip", "-o", "addr", "show"]]
    state = [subprocess.run(c, capture_output=True, text=True).stdout for c in commands]
    return "".join(state) + pathlib.Path("/etc/resolv.conf").read_text()


def command_line(process_folder):
    try:
        return (process_folder / "cmdline").read_text(errors="replace")
    except OSError:
        return ""


class FullFlow(unittest.TestCase):
    def setUp(self):
        self.assertEqual(os.geteuid(), 0, "the end-to-end tests run as root (network namespaces)")
        self.root_before = root_namespace_state()
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="tarvoneth-e2e-"))
        tag = f"e{os.getpid()}"
        self.lab = Lab(BUILD, self.work, srv=f"trv-{tag}-s", cli=f"trv-{tag}-c", tag=tag)
        self.display = Display(self.work, headless=True)
        self.client = Client(self.lab, self.display, self.work)
        self.addCleanup(self.cleanUp)
        self.display.start()

    def cleanUp(self):
        self.client.stop()
        self.assertEqual(self.client.ui_layer_problems(), [], "the UI layer printed no warning")
        self.display.close()
        self.lab.close()
        names = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
        self.assertNotIn(self.lab.cli, names, "the client namespace is gone")
        self.assertNotIn(self.lab.srv, names, "the server namespace is gone")
        self.assertEqual(root_namespace_state(), self.root_before, "the machine's network changed")
        subprocess.run(["rm", "-rf", str(self.work)])

    # --- helpers ------------------------------------------------------------------------------

    def start_client(self):
        self.client.run()
        self.client.wait_for_status("disconnected", timeout=60)
        self.window = ClientWindow(self.display)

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
        self.assertFalse(SERVICE_STATE.exists(), "the tunnel service is removed")

    def wait_for_exit(self, timeout=30):
        code = self.client.process.wait(timeout)
        self.assertIsNotNone(code, "ostrevan quit")
        return code

    # --- the flow -----------------------------------------------------------------------------

    def test_connect_probe_disconnect_quit_from_the_tray(self):
        self.lab.start()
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
        self.assertTrue(logs, "the day's log was written")
        outputs = {"the client's output": self.client.output.read_text(errors="replace"),
                   "the controller's output": self.lab.controller_output.read_text(),
                   "the day's log": "\n".join(logs)}
        for name, text in outputs.items():
            self.assertNotIn(key, text, f"the private key appears in {name}")

    def test_quit_while_connected_takes_the_tunnel_down(self):
        self.lab.start()
        self.start_client()
        self.connect()
        self.assertEqual(self.client.quit_by_signal(signal.SIGTERM), 0)
        self.assertNothingLeft()

    def test_a_second_start_while_connected_keeps_the_tunnel(self):
        self.lab.start()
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
        self.lab.start(version="99.0.0")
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
        stand_ins = self.work / "stand-ins"
        stand_ins.mkdir()
        opened = self.work / "opened-urls"
        opener = stand_ins / "xdg-open"
        opener.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> {opened}\n")
        opener.chmod(0o755)
        self.client.path_first = [stand_ins]
        self.lab.start(version="99.0.0")
        self.client.run()
        self.client.wait_for("update dialog: ", timeout=60)
        self.window = ClientWindow(self.display)
        time.sleep(0.3)
        self.window.click(UPDATE_YES)
        deadline = time.monotonic() + 15
        while not opened.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(opened.read_text(), "https://controller.tarvoneth.test/download\n")

    def test_the_server_list_marks_the_held_server_refreshes_and_returns_the_pick(self):
        self.lab.start()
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
        self.lab.start()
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

        # Exit from the tray while connected: the tunnel goes down with the program.
        self.display.open_tray_menu()
        self.display.choose_last_tray_entry()
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertNothingLeft()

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
        self.lab.start(controller=False)
        self.client.run()
        self.client.wait_for("dialog: Error | Can not connect to server.", timeout=60)
        window = ClientWindow(self.display)
        window.press_dialog_button(self.screen_grab())
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertNothingLeft()

    def test_controller_failures_on_connect_leave_the_screen_disconnected(self):
        self.lab.start()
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
                self.window.press_dialog_button(self.screen_grab())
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
        self.lab.start()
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

    def test_the_service_program_killed_while_connected(self):
        self.lab.start()
        self.start_client()
        self.connect()
        pids = [p.name for p in pathlib.Path("/proc").iterdir() if p.name.isdigit()
                and command_line(p).startswith(f"{self.lab.bin_dir}/TRVPNCmd\0/service")]
        self.assertEqual(len(pids), 1, pids)
        os.kill(int(pids[0]), signal.SIGKILL)
        # The next press gets the screen and the tunnel to agree again, and the one after it
        # takes everything down.
        mark = self.client.mark()
        self.window.press_power()
        line = self.client.wait_for("status: VPN", timeout=60, since=mark)
        if line.endswith("VPN Connected"):
            self.assertEqual(self.lab.probe()[0], 200, "the screen says connected: it is")
            self.press_power("disconnected")
        self.assertTunnelDown()
        self.assertEqual(self.client.quit_by_signal(signal.SIGTERM), 0)
        self.assertNothingLeft()


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if len(arguments) >= 2 and arguments[0] == "--build":
        BUILD = pathlib.Path(arguments[1])
        arguments = arguments[2:]
    else:
        BUILD = pathlib.Path(__file__).resolve().parents[2] / "build"
    unittest.main(argv=[sys.argv[0]] + arguments, verbosity=2)
