"""The display the client's window opens on, and a person's hands on it: an Xvfb server with a
system tray (trayer) when there is no display, real X input through xdotool, and screenshots."""

import os
import pathlib
import subprocess
import tempfile
import time

from polling import wait_until
from processes import Background, capture

WINDOW_TITLE = "Tarvoneth VPN"

# Where things are in the 400 x 600 window (logical pixels from its top-left corner).
POWER_BUTTON = (200, 262)
SERVER_ROW = (200, 410)
DIALOG_BUTTON_FROM_CENTRE = (85, 33)  # a one-line dialog's button, from the window's centre
DIALOG_BUTTON_COLOUR = "#17b3a3"  # the dialog button's fill: a longer text moves it down
LIST_ROWS = [(200, 85), (200, 155), (200, 225)]
LIST_REFRESH = (372, 27)
SETTINGS_GEAR = (352, 16)  # left of the title bar's cross
PAGE_BACK = (24, 28)  # a page's back arrow
CONNECT_ON_START_SWITCH = (354, 142)  # on the settings page (below "Launch at login")
UPDATE_YES = (198, 333)


class Display:
    """An X display for the client: Xvfb (with a tray) when `headless`, else the person's own."""

    def __init__(self, work_dir, headless, size=(1280, 800)):
        self.work_dir = pathlib.Path(work_dir)
        self.headless = headless
        self.size = size
        self.xvfb = None
        self.tray = None
        self.name = os.environ.get("DISPLAY", "")

    def start(self, tray=True):
        if not self.headless:
            return self
        read_end, write_end = os.pipe()
        self.xvfb = Background(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", f"{self.size[0]}x{self.size[1]}x24"],
            self.work_dir / "xvfb.out", pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        if tray:
            # A system tray on the bare X server, so that the client's tray icon appears.
            self.tray = Background(
                ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                 "--height", "24", "--SetDockType", "false", "--transparent", "false"],
                self.work_dir / "trayer.out", env=self.environment())
            self.wait_for_window("trayer", by="--class", timeout=10)
        return self

    def environment(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.name
        return env

    def close(self):
        for process in (self.tray, self.xvfb):
            if process:
                process.stop()
        self.tray = self.xvfb = None

    # --- windows and input --------------------------------------------------------------------

    def xdotool(self, *args):
        return capture(["xdotool", *args], env=self.environment())

    def wait_for_window(self, name, by="--name", timeout=30):
        def found():
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", by, name],
                                 capture_output=True, text=True, env=self.environment())
            return ids.stdout.split()[:1]
        return wait_until(found, timeout, f"no window {name!r} on {self.name}", poll=0.1)[0]

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        values = dict(line.split("=", 1)
                      for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def wait_for_balloon(self, shell_class="explorer.exe", timeout=15):
        """A tray notification's balloon that Wine draws: a visible window of the shell (Wine's
        explorer.exe, which also holds the tray icon docked in the X tray), larger than an
        icon. Its (x, y, width, height) on the screen; TimeoutError when none shows."""
        def balloon():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", shell_class],
                                   capture_output=True, text=True, env=self.environment())
            for window in found.stdout.split():
                try:
                    rect = self.geometry(window)
                except RuntimeError:
                    continue  # gone since the search
                if rect[2] >= 64 and rect[3] >= 32:
                    return rect
            return None
        return wait_until(balloon, timeout, f"no notification balloon on {self.name}", poll=0.2)

    def grab_balloon(self, path, screen_grab, timeout=15):
        """Waits for a notification balloon (`wait_for_balloon`) and saves its picture with the
        tray above it; returns its place and size."""
        x, y, width, height = self.wait_for_balloon(timeout=timeout)
        time.sleep(0.5)  # its first paint reaches the screen
        self.grab(path, (x - 8, 0, self.size[0] - x + 8, y + height + 8), screen_grab)
        return x, y, width, height

    def click(self, x, y, button=1):
        # No --sync: it waits for a motion event, which never comes when the pointer is already
        # there.
        self.xdotool("mousemove", str(x), str(y), "click", str(button))

    def key(self, *names):
        self.xdotool("key", *names)

    def tray_icon_centre(self):
        """The centre of the first icon in the tray (trayer holds only the client's)."""
        x, y, width, height = self.geometry(self.wait_for_window("trayer", by="--class"))
        return x + width - height // 2, y + height // 2

    def open_tray_menu(self):
        """A right-click on the tray icon, as a person opens its menu."""
        x, y = self.tray_icon_centre()
        self.click(x, y, button=3)
        time.sleep(0.5)  # the menu opens

    def choose_last_tray_entry(self):
        """In the open tray menu, the last entry ("Exit"): Up from no choice wraps to it."""
        self.key("Up")
        self.key("Return")

    def grab(self, path, rect=None, screen_grab="screen_grab"):
        argv = [screen_grab, str(path)] + ([str(v) for v in rect] if rect else [])
        capture(argv, env=self.environment())


class Image:
    """A grabbed image's pixels (binary PPM, as screen_grab writes for a .ppm name)."""

    def __init__(self, path):
        data = pathlib.Path(path).read_bytes()
        fields = []
        position = 0
        while len(fields) < 4:  # magic, width, height, maximum value
            while data[position:position + 1].isspace():
                position += 1
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"{path}: not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[position + 1:]

    def pixel(self, x, y):
        """The (red, green, blue) at a point."""
        offset = 3 * (y * self.width + x)
        return tuple(self.pixels[offset:offset + 3])

    def near(self, point, colour, tolerance):
        """Whether the pixel is within `tolerance` of a "#RRGGBB" colour in every channel."""
        wanted = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
        return all(abs(a - b) <= tolerance for a, b in zip(self.pixel(*point), wanted))

    def runs(self, y, x_from, x_to, colours, tolerance):
        """The colours met along a row of pixels, one entry per run of a named colour."""
        found = []
        previous = None
        for x in range(x_from, x_to):
            name = next((n for n, c in colours.items() if self.near((x, y), c, tolerance)), None)
            if name is not None and name != previous:
                found.append(name)
            previous = name
        return found


class ClientWindow:
    """The client's main window on a display, driven like a person would."""

    def __init__(self, display, timeout=30, screen_grab=None):
        self.display = display
        self.screen_grab = screen_grab
        self.id = display.wait_for_window(f"^{WINDOW_TITLE}$", timeout=timeout)

    def rect(self):
        return self.display.geometry(self.id)

    def click(self, point):
        x, y, _, _ = self.rect()
        self.display.click(x + point[0], y + point[1])

    def press_power(self):
        self.click(POWER_BUTTON)

    def open_server_list(self):
        self.click(SERVER_ROW)

    def pick_server(self, index):
        self.click(LIST_ROWS[index])

    def open_settings(self):
        self.click(SETTINGS_GEAR)

    def toggle_connect_on_start(self):
        self.click(CONNECT_ON_START_SWITCH)

    def go_back(self):
        self.click(PAGE_BACK)

    def refresh_server_list(self):
        self.click(LIST_REFRESH)

    def press_dialog_button(self, screen_grab=None):
        """The dialog's one button. With `screen_grab`, found by its colour below the window's
        centre (a message of several lines moves it down); else where a one-line dialog has it."""
        _, _, width, height = self.rect()
        x = width // 2 + DIALOG_BUTTON_FROM_CENTRE[0]
        y = height // 2 + DIALOG_BUTTON_FROM_CENTRE[1]
        screen_grab = screen_grab or self.screen_grab
        if screen_grab:
            with tempfile.TemporaryDirectory() as folder:
                image = self.image(pathlib.Path(folder) / "dialog.ppm", screen_grab)
            rows = [row for row in range(height // 2, height)
                    if image.near((x, row), DIALOG_BUTTON_COLOUR, 24)]
            if rows:
                button = [row for row in rows if row - rows[0] < 60]
                y = (button[0] + button[-1]) // 2
        self.click((x, y))

    def grab(self, path, screen_grab, margin=0):
        x, y, width, height = self.rect()
        self.display.grab(path, (x - margin, y - margin, width + 2 * margin, height + 2 * margin),
                          screen_grab)

    def image(self, path, screen_grab):
        """The window's pixels as they are now."""
        self.grab(path, screen_grab)
        return Image(path)
