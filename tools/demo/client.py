"""The client's window, run in the lab's client namespace as a person would run it: as a user of
the client system (or as root), talking to the VPN service there, with its output (the developer
log, which names what the screen shows) kept and watched."""

import os
import pathlib
import re
import signal

from client_system import WINDOW_USER
from polling import wait_until

# What the screen says, by language (the status line's texts).
TEXTS = {
    "en": {"connected": "VPN Connected", "disconnected": "VPN Disconnected",
           "connecting": "Connecting", "reconnecting": "Reconnecting…",
           "elsewhere": "In use by another user", "locale": "en_US.UTF-8"},
    "ko": {"connected": "연결 되었습니다.", "disconnected": "연결이 해제되었습니다.",
           "connecting": "연결중", "reconnecting": "다시 연결하는 중…",
           "elsewhere": "다른 사용자가 사용 중", "locale": "ko_KR.UTF-8"},
}

SCREEN = "tarvoneth.screen: "

# A warning or error of the UI layer in the program's output: Qt Widgets' and painting's own
# messages, failed signal connections, and the views' category (which carries warnings only).
# Qt's platform warnings (xcb, fonts, the tray) are not the UI's.
UI_LAYER_PROBLEM = re.compile(
    r"^(QWidget::|QPainter::|QLayout:|QPixmap:|QImage:|QFont::|QObject::(dis)?connect)"
    r"|(^|\s)(tarvoneth\.app\.views|qt\.widgets[\w.]*): ")


class Client:
    """One window. `user` is who runs it (a user of the client system; None for root)."""

    def __init__(self, system, display, work_dir, language="en", name="client",
                 user=WINDOW_USER):
        self.system = system
        self.display = display
        self.work_dir = pathlib.Path(work_dir) / name
        self.name = name
        self.user = user
        self.texts = TEXTS[language]
        self.output = self.work_dir / "output.txt"
        self.process = None
        self.path_first = []  # folders searched before the usual PATH (tests' stand-ins)
        self.extra_environment = {}  # more variables for the program (benchmarks' probes)

    @property
    def conn_conf(self):
        return self.system.conn_conf

    @property
    def home(self):
        return self.system.home_of(self.user, self.name)[0]

    def environment(self):
        home, runtime = self.system.home_of(self.user, self.name)
        env = {
            "PATH": ":".join([str(f) for f in self.path_first] + ["/usr/local/bin:/usr/bin:/bin"]),
            "HOME": str(home),
            "XDG_RUNTIME_DIR": str(runtime),
            "LANG": self.texts["locale"],
        }
        if self.display is not None:
            env["DISPLAY"] = self.display.name
        else:
            # The person's own display; a Wayland socket is found in their runtime folder.
            for name in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"):
                if name in os.environ:
                    env[name] = os.environ[name]
        env.update(self.extra_environment)
        return env

    def start(self):
        """Starts the program."""
        self.work_dir.mkdir(parents=True, exist_ok=True)
        return self.launch()

    def launch(self):
        """One more start of the program, as a person double-clicking it again."""
        env = self.environment()
        return self.system.run_window(self.user, env, self.output, cwd=env["HOME"])

    def run(self):
        self.process = self.start()
        return self

    # --- what it says -------------------------------------------------------------------------

    def lines(self):
        try:
            return self.output.read_text(errors="replace").splitlines()
        except FileNotFoundError:
            return []

    def mark(self):
        """A point in the output; `wait_for` looks only at lines after it."""
        return len(self.lines())

    def wait_for(self, text, timeout=30, since=0, poll=0.05):
        """The first line after `since` that holds `text`, looked for every `poll` seconds;
        TimeoutError when none comes."""
        def said():
            # Whether it runs is asked before its output is read: a line written just before
            # it exits is still found.
            running = self.process is None or self.process.running()
            lines = self.lines()[since:]
            for line in lines:
                if text in line:
                    return line
            if not running:
                recent = "\n  ".join(lines[-12:])
                raise RuntimeError(f"ostrevan exited ({self.process.wait(0)}) "
                                   f"while waiting for {text!r}; its last lines:\n  {recent}")
            return None
        return wait_until(said, timeout, lambda: (
            f"ostrevan did not say {text!r} within {timeout} s; its last lines:\n  " +
            "\n  ".join(self.lines()[since:][-12:])), poll)

    def wait_for_status(self, key, timeout=30, since=0, poll=0.05):
        return self.wait_for(SCREEN + "status: " + self.texts[key], timeout, since, poll)

    def screen_lines(self, since=0):
        return [line.split(SCREEN, 1)[1] for line in self.lines()[since:] if SCREEN in line]

    def ui_layer_problems(self):
        """Lines in which the UI layer complained while the window ran."""
        return [line for line in self.lines() if UI_LAYER_PROBLEM.search(line)]

    def status(self):
        statuses = [line for line in self.screen_lines() if line.startswith("status: ")]
        return statuses[-1][len("status: "):] if statuses else None

    def day_logs(self):
        """The service's day logs (the window writes none)."""
        return self.system.day_logs()

    # --- quitting -----------------------------------------------------------------------------

    def quit_by_signal(self, number=signal.SIGTERM, timeout=30):
        self.process.signal(number)
        return self.process.wait(timeout)

    def stop(self):
        if self.process is not None and self.process.running():
            # As a person closing it: the program takes its tunnel down on the way out.
            self.quit_by_signal(signal.SIGTERM)
        if self.process is not None:
            self.process.stop()
