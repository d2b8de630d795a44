"""Screenshots of the Windows program, ostrevan.exe under Wine on Xvfb, in the demo's lab:
disconnected, the server list, connected, and the connect's notification balloon (Wine draws
it beside the tray icon). Wine runs no WireGuard tunnel, so the lab routes the probe page's
address directly (see windows_client.py).

Run as root: python3 windows_screenshots.py --build BUILD_DIR --output FOLDER
"""

import argparse
import pathlib
import sys
import tempfile
import time

from lab import Lab
from processes import stop_on_signals
from screen import ClientWindow, Display
from windows_client import WindowsClient


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=pathlib.Path(__file__).resolve().parents[2] / "build")
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    build = pathlib.Path(arguments.build).resolve()
    output = pathlib.Path(arguments.output)
    output.mkdir(parents=True, exist_ok=True)
    screen_grab = str(build / "bin/screen_grab")
    stop_on_signals()
    with tempfile.TemporaryDirectory(prefix="tarvoneth-wine-shots-") as folder:
        work = pathlib.Path(folder)
        display = Display(work, headless=True).start()
        with Lab(build, work, srv="trv-ws-s", cli="trv-ws-c", tag="ws") as lab:
            client = WindowsClient(lab, display, work, build / "windows")
            try:
                lab.start()
                lab.route_probe_directly()
                client.prepare().run()
                client.wait_for_status("disconnected", timeout=120)
                window = ClientWindow(display, timeout=30, screen_grab=screen_grab)
                time.sleep(1)  # the last paint reaches the screen
                window.grab(output / "windows-disconnected.png", screen_grab)
                mark = client.mark()
                window.open_server_list()
                client.wait_for("page: server list", since=mark)
                time.sleep(1)
                window.grab(output / "windows-server-list.png", screen_grab)
                mark = client.mark()
                window.pick_server(0)
                client.wait_for("page: server list closed", since=mark)
                mark = client.mark()
                window.press_power()
                client.wait_for_status("connected", timeout=90, since=mark)
                display.grab_balloon(output / "windows-balloon-connected.png", screen_grab)
                time.sleep(1)
                window.grab(output / "windows-connected.png", screen_grab)
                mark = client.mark()
                window.press_power()
                client.wait_for_status("disconnected", timeout=90, since=mark)
            finally:
                client.stop()
                display.close()
    print(f"windows screenshots: {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
