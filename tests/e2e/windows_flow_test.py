"""The Windows program end to end under Wine: ostrevan.exe in a client namespace, with Wine's
X11 driver on Xvfb and real X input; the registry key store, the service control manager with
the stand-in tunnel service, conn.conf and HTTPS through Wine's TLS to the demo controller in a
server namespace. Wine cannot run a WireGuard tunnel, so here the lab routes the probe page's
address directly: the probe proves the client's flow, not a tunnel.

Run as root: python3 windows_flow_test.py --build BUILD_DIR [unittest arguments]
"""

import sys
import unittest

from test_arguments import build_and_unittest_arguments
from windows_case import WindowsCase


class WindowsFlow(WindowsCase):
    @property
    def balloon_picture(self):
        return self.build / "windows" / "screenshots" / "windows-balloon-connected.png"

    def start_client(self):
        self.start_lab()
        self.client.prepare()
        self.client.run()
        self.wait_for_window()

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
        # The connect's notification: the tray icon's balloon message, which Wine draws beside
        # the icon in the X tray. Its picture, with the tray above it, goes into the build tree.
        self.balloon_picture.parent.mkdir(parents=True, exist_ok=True)
        self.display.grab_balloon(self.balloon_picture, str(self.lab.bin_dir / "screen_grab"))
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
    WindowsCase.build, unittest_argv = build_and_unittest_arguments(sys.argv)
    unittest.main(argv=unittest_argv, verbosity=2)
