"""The Windows program end to end under Wine: ostrevan.exe in a client namespace, with Wine's
X11 driver on Xvfb and real X input; the registry key store, the service control manager with
the stand-in tunnel service, conn.conf and HTTPS through Wine's TLS to the demo controller in a
server namespace. Wine cannot run a WireGuard tunnel, so here the lab routes the probe page's
address directly: the probe proves the client's flow, not a tunnel.

Run as root: python3 windows_flow_test.py --build BUILD_DIR [unittest arguments]
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/demo"))

from namespace_state import root_namespace_state  # noqa: E402
from lab import Lab  # noqa: E402
from screen import ClientWindow, Display  # noqa: E402
from windows_client import WindowsClient  # noqa: E402
from test_arguments import build_and_unittest_arguments  # noqa: E402

BUILD = None

# Wine implements neither per-monitor DPI awareness v2 nor non-client DPI scaling: Qt's Windows
# platform says so once at start. These are Wine's limits, not the UI's.
WINE_LIMITS = ("SetProcessDpiAwarenessContext", "EnableNonClientDpiScaling")


class WindowsFlow(unittest.TestCase):
    def setUp(self):
        self.assertEqual(os.geteuid(), 0, "the end-to-end tests run as root (network namespaces)")
        self.root_before = root_namespace_state()
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="tarvoneth-wine-e2e-"))
        tag = f"w{os.getpid()}"
        self.lab = Lab(BUILD, self.work, srv=f"trv-{tag}-s", cli=f"trv-{tag}-c", tag=tag)
        self.display = Display(self.work, headless=True)
        self.client = WindowsClient(self.lab, self.display, self.work, BUILD / "windows")
        self.addCleanup(self.cleanUp)
        self.display.start()

    def cleanUp(self):
        self.client.stop()
        problems = [line for line in self.client.ui_layer_problems()
                    if not any(limit in line for limit in WINE_LIMITS)]
        self.assertEqual(problems, [], "the UI layer printed no warning")
        self.display.close()
        self.lab.close()
        self.assertEqual(root_namespace_state(), self.root_before, "the machine's network changed")
        subprocess.run(["rm", "-rf", str(self.work)])

    def press_power(self, until, timeout=90):
        mark = self.client.mark()
        self.window.press_power()
        return self.client.wait_for_status(until, timeout=timeout, since=mark)

    def start_client(self):
        self.lab.start()
        self.lab.route_probe_directly()
        self.client.prepare()
        self.client.run()
        self.client.wait_for_status("disconnected", timeout=120)
        self.window = ClientWindow(self.display, timeout=30)

    def close_program(self):
        """Closes it as Windows closes a program politely (the taskbar's "Close window"): a
        close message to its windows."""
        self.client.wine("taskkill", "/im", "ostrevan.exe", check=True)
        self.assertEqual(self.client.process.wait(30), 0, "ostrevan.exe quit")

    def test_connect_and_disconnect_then_quit_by_closing(self):
        self.start_client()

        mark = self.client.mark()
        self.press_power("connected")
        self.assertIn("status: Connecting", self.client.screen_lines(mark))
        self.assertEqual(self.client.service_state(), "RUNNING")
        self.assertTrue(self.client.conn_conf.exists(), "conn.conf is written")
        text = self.client.conn_conf.read_bytes().decode("utf-16-le")
        self.assertIn("[Interface]", text)
        self.assertIn("PrivateKey", text)
        self.assertTrue(self.client.key_store_values(), "the key store holds the device's keys")

        self.press_power("disconnected")
        self.assertIsNone(self.client.service_state(), "the tunnel service is removed")
        self.assertFalse(self.client.conn_conf.exists(), "conn.conf is deleted")

        self.close_program()

    def test_closing_while_connected_takes_the_tunnel_down(self):
        self.start_client()
        self.press_power("connected")
        self.assertEqual(self.client.service_state(), "RUNNING")
        self.close_program()
        self.assertIsNone(self.client.service_state(), "the tunnel service is removed")
        self.assertFalse(self.client.conn_conf.exists(), "conn.conf is deleted")


if __name__ == "__main__":
    BUILD, unittest_argv = build_and_unittest_arguments(sys.argv)
    unittest.main(argv=unittest_argv, verbosity=2)
