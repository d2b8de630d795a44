"""Child processes of the demo and its tests: commands that must succeed, and background
programs whose output goes to a file and which die with the script (even when it is killed)."""

import ctypes
import os
import signal
import subprocess

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # A script killed outright takes its children with it. Its own session, too, so that a
    # Ctrl+C in the terminal reaches the script alone, which then stops everything in order.
    os.setsid()
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def capture(argv, input_text=None, env=None):
    """The standard output of a command that must succeed (fed `input_text` on its standard
    input); its error output goes into the exception when it fails."""
    result = subprocess.run(argv, capture_output=True, text=True, input=input_text, env=env)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}): "
                           f"{result.stderr.strip()}")
    return result.stdout


run = capture

_STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


class Stop(Exception):
    """A stop signal arrived: the script ends and cleans up."""


def _raise_stop(number, _frame):
    raise Stop(signal.Signals(number).name)


def stop_on_signals():
    """SIGTERM, SIGINT and SIGHUP raise Stop, so that the script's clean-up runs."""
    for number in _STOP_SIGNALS:
        signal.signal(number, _raise_stop)


def ignore_stop_signals():
    """While cleaning up: a second Ctrl+C must not cut the clean-up short."""
    for number in _STOP_SIGNALS:
        signal.signal(number, signal.SIG_IGN)


class Background:
    """A program running beside the script, its standard output and error in `output_file`."""

    def __init__(self, argv, output_file, env=None, cwd=None, pass_fds=()):
        self.argv = argv
        self.output_file = output_file
        with open(output_file, "ab", buffering=0) as out:
            self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.STDOUT, env=env, cwd=cwd,
                                            pass_fds=pass_fds, preexec_fn=_die_with_parent)

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout):
        """The exit code, or None when it is still running after `timeout` seconds."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def signal(self, number):
        if self.running():
            self.process.send_signal(number)

    def stop(self, timeout=10):
        """SIGTERM, then SIGKILL after `timeout` seconds; returns the exit code."""
        if self.running():
            self.process.terminate()
            if self.wait(timeout) is None:
                self.process.kill()
        return self.process.wait()
