"""The connection's health end to end: a tunnel that dies while connected is noticed, shown as
"Reconnecting…" and brought back, or given up after its tries; and while the window says
connected or reconnecting, nothing leaves cli outside the tunnel. The lab, the client system
(service, bus, polkit) and the display are shared by a class's cases; each case has a window of
its own. The test builds of the window and the service run with short health timings, so the
cases wait for what the screen says, never for a time.

Run as root: python3 health_flow_test.py --build BUILD_DIR [unittest arguments]
"""

import concurrent.futures
import os
import pathlib
import subprocess
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/demo"))

from client import Client  # noqa: E402
from lab import OUTSIDE_ADDRESS, OUTSIDE_ADDRESS6  # noqa: E402
from lab_parts import LabParts  # noqa: E402
from namespace_state import client_namespace_state, root_namespace_state  # noqa: E402
from polling import poll_until  # noqa: E402
from screen import ClientWindow  # noqa: E402
from test_arguments import build_and_unittest_arguments  # noqa: E402

BUILD = None
RECONNECTING = "status: Reconnecting\u2026"
CONNECTED = "status: VPN Connected"
DISCONNECTED = "status: VPN Disconnected"
GAVE_UP = ("dialog: Error | The VPN server did not answer. Try again or choose another "
           "server.")
SERVICE_TABLE = "table inet tarvoneth"  # the service's traffic block, as `nft list tables` says
WAIT = 60  # generous: how quickly is the benchmark's business
# The test build of the service: while no handshake can be read, one active check this often.
UNREAD_CHECK_INTERVAL = 2.0
GIVE_UP_WAIT = 240  # every try waits for the probe's time limit


class HealthFlowCase(unittest.TestCase):
    """One lab, client system and display for the class; a window per case."""

    @classmethod
    def setUpClass(cls):
        assert os.geteuid() == 0, "the end-to-end tests run as root (network namespaces)"
        cls.root_before = root_namespace_state()
        cls.parts = LabParts(BUILD, "tarvoneth-health-", "h")
        cls.lab, cls.system, cls.display = cls.parts.lab, cls.parts.system, cls.parts.display
        cls.work = cls.parts.work
        try:
            cls.lab.start()
            cls.system.start()
            cls.display.start()
        except BaseException:
            cls.parts.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.parts.close()
        assert cls.parts.namespaces_left() == [], "the namespaces are gone"

    def setUp(self):
        self.cli_before = client_namespace_state(self.lab)
        self.client = Client(self.system, self.display, self.work, name=self._testMethodName)
        self.addCleanup(self.after_case)
        self.client.run()
        self.client.wait_for_status("disconnected", timeout=WAIT)
        self.window = ClientWindow(self.display, screen_grab=str(self.lab.bin_dir / "screen_grab"))

    def after_case(self):
        for server in self.lab.servers:
            if server.paused:
                self.lab.resume_server(server)
        self.client.stop()
        self.assertEqual(self.client.ui_layer_problems(), [], "the UI layer printed no warning")
        self.assertEqual(self.lab.client_tunnel_links(), [], "no tunnel interface in the client")
        self.assertEqual(client_namespace_state(self.lab), self.cli_before,
                         "cli's routes, rules and firewall are as before")
        self.assertEqual(root_namespace_state(), self.root_before, "the machine's network changed")

    # --- helpers ------------------------------------------------------------------------------

    def wait_for(self, text, since, timeout=WAIT):
        return self.client.wait_for(text, timeout=timeout, since=since)

    def connect(self):
        mark = self.client.mark()
        self.window.press_power()
        self.wait_for(CONNECTED, mark)
        self.assertEqual(self.lab.probe()[0], 200, "the probe answers through the tunnel")

    def disconnect(self):
        mark = self.client.mark()
        self.window.press_power()
        self.wait_for(DISCONNECTED, mark)
        self.assertNotIn(SERVICE_TABLE, self.client_tables(), "the traffic block is lifted")

    def client_tables(self):
        return subprocess.run(self.lab.in_cli(["nft", "list", "tables"]),
                              capture_output=True, text=True, check=True).stdout

    def reachable(self, checks, timeout=2):
        """Which of `checks` ((kind, address) pairs) answer cli, all tried at once."""
        with concurrent.futures.ThreadPoolExecutor(len(checks)) as pool:
            answers = pool.map(lambda check: self.lab.reach(*check, timeout=timeout), checks)
            return [check for check, answered in zip(checks, answers) if answered]

    def assertNothingGetsOut(self, checks):
        """None of `checks` answers, and no packet of theirs reaches the outside host."""
        before = self.lab.outside_packets()
        self.assertEqual(self.reachable(checks), [], "nothing answers cli")
        self.assertEqual(self.lab.outside_packets(), before, "no packet reached the outside host")


ALL_OUTSIDE = [(kind, address) for kind in ("tcp", "udp", "dns")
               for address in (OUTSIDE_ADDRESS, OUTSIDE_ADDRESS6)]


class Recovery(HealthFlowCase):
    def test_a_paused_server_shows_reconnecting_leaks_nothing_and_comes_back(self):
        self.connect()
        server = self.lab.servers[0]  # the first server is the one picked
        mark = self.client.mark()
        self.lab.pause_server(server)
        self.wait_for(RECONNECTING, mark)
        self.assertIn(SERVICE_TABLE, self.client_tables(), "the block holds while reconnecting")
        self.assertNothingGetsOut(ALL_OUTSIDE)
        self.assertEqual(self.lab.probe(timeout=3)[0], 0, "no probe while the server is away")

        mark = self.client.mark()
        self.lab.resume_server(server)
        self.wait_for(CONNECTED, mark)
        self.assertEqual(self.lab.probe()[0], 200, "the probe answers again")
        self.disconnect()

    def test_a_killed_tunnel_program_or_wireguard_is_brought_back(self):
        # One connection, two deaths: the health watch of the tunnel brought back watches too.
        self.connect()
        for name, kill in (("TRVPNCmd", self.lab.kill_tunnel_program),
                           ("wireguard-go", self.lab.kill_client_wireguard)):
            with self.subTest(killed=name):
                mark = self.client.mark()
                self.assertEqual(kill(), 1, f"one {name} ran in cli")
                self.wait_for(RECONNECTING, mark)
                self.wait_for(CONNECTED, mark)
                self.assertEqual(self.lab.probe()[0], 200, "the probe answers again")
                self.assertEqual(len(self.lab.client_tunnel_links()), 1, "one tunnel interface")
        self.disconnect()

    def test_a_resume_from_sleep_checks_the_peer_at_once_and_a_press_gives_up(self):
        login_manager = self.system.login_manager()
        self.connect()
        mark = self.client.mark()
        service_mark = len(self.system.service_lines())
        self.lab.pause_server(self.lab.servers[0])
        login_manager.prepare_for_sleep(False)
        self.wait_for(RECONNECTING, mark)
        resumes = [line for line in self.system.service_lines()[service_mark:]
                   if "sleep" in line.lower()]
        self.assertTrue(resumes, "the service heard of the resume")

        # The power button stays live while reconnecting: a press gives up and disconnects.
        mark = self.client.mark()
        self.window.press_power()
        self.wait_for(DISCONNECTED, mark)
        self.assertNotIn(SERVICE_TABLE, self.client_tables(), "the traffic block is lifted")
        self.assertNotIn("dialog: ", "\n".join(self.client.screen_lines(mark)),
                         "the user's own press needs no message")


class KernelLike(HealthFlowCase):
    def test_a_tunnel_without_a_control_socket_stays_connected_and_checks_once_an_interval(self):
        # The control socket moved away stands for a kernel interface, which has none and which
        # this machine's kernel cannot make: the handshake cannot be read from it.
        self.connect()
        mark = self.client.mark()
        lines_before = len(self.system.service_lines())
        self.lab.hide_client_control_socket()
        queries_before = self.lab.tunnel_dns_queries()
        start = time.monotonic()
        poll_until(lambda: self.lab.tunnel_dns_queries() >= queries_before + 3, WAIT, poll=0.2)
        queries = self.lab.tunnel_dns_queries() - queries_before
        lines = len(self.system.service_lines()) - lines_before
        intervals = (time.monotonic() - start) / UNREAD_CHECK_INTERVAL
        self.assertGreaterEqual(queries, 3, "the peer is still checked")
        # At most one check an interval (one before the first interval too), each at most two
        # queries (the second when the first is slow to be answered) and a few log lines.
        self.assertLessEqual(queries, 2 * (intervals + 2), "no stream of checks")
        self.assertLessEqual(lines, 3 * (intervals + 2) + 5, "the service's log stays short")
        self.assertNotIn(RECONNECTING, "\n".join(self.client.screen_lines(mark)))
        self.assertEqual(self.lab.probe()[0], 200, "the tunnel works on")

        # A peer that stops answering is still noticed.
        server = self.lab.servers[0]
        mark = self.client.mark()
        self.lab.pause_server(server)
        self.wait_for(RECONNECTING, mark)
        self.lab.resume_server(server)
        self.wait_for(CONNECTED, mark)
        self.disconnect()


class Blocking(HealthFlowCase):
    def test_ipv6_and_other_dns_servers_are_held_while_connected(self):
        leaks = [("tcp", OUTSIDE_ADDRESS6), ("dns", OUTSIDE_ADDRESS)]
        self.connect()
        self.assertIn(SERVICE_TABLE, self.client_tables())
        self.assertNothingGetsOut(leaks)
        self.assertEqual(self.reachable([("tcp", OUTSIDE_ADDRESS)]), [("tcp", OUTSIDE_ADDRESS)],
                         "IPv4 goes through the tunnel")
        self.disconnect()
        self.assertEqual(self.reachable(leaks), leaks, "both work without the tunnel")

    def test_giving_up_tells_the_user_and_lifts_the_block(self):
        self.connect()
        tries_before = self.lab.controller_output.read_text().count("/connect/active")
        mark = self.client.mark()
        self.lab.pause_server(self.lab.servers[0])
        self.wait_for(RECONNECTING, mark)
        self.wait_for(GAVE_UP, mark, timeout=GIVE_UP_WAIT)
        self.wait_for(DISCONNECTED, mark)
        tries = self.lab.controller_output.read_text().count("/connect/active") - tries_before
        self.assertGreater(tries, 1, "it tried more than once before giving up")
        self.assertNotIn(CONNECTED, "\n".join(self.client.screen_lines(mark)))
        self.assertEqual(self.lab.client_tunnel_links(), [])
        self.assertNotIn(SERVICE_TABLE, self.client_tables(), "the traffic block is lifted")
        self.assertFalse(self.client.conn_conf.exists(), "conn.conf is deleted")
        # The block is gone with the tunnel: cli reaches the outside host again.
        self.assertEqual(self.reachable([("tcp", OUTSIDE_ADDRESS6)]), [("tcp", OUTSIDE_ADDRESS6)])
        mark = self.client.mark()
        self.window.press_dialog_button()
        self.wait_for("dialog closed", mark)


if __name__ == "__main__":
    BUILD, unittest_argv = build_and_unittest_arguments(sys.argv)
    unittest.main(argv=unittest_argv, verbosity=2)
