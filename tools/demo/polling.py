"""Waiting for something to become true: the one poll-until loop of the demo, the lab and the
end-to-end tests."""

import time


def poll_until(condition, timeout, poll=0.05):
    """The first true value of `condition()`, asked every `poll` seconds, or None once `timeout`
    seconds have passed (asked one last time then). A file that is not there yet
    (FileNotFoundError) counts as not yet."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except FileNotFoundError:
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(poll)


def wait_until(condition, timeout, message, poll=0.05):
    """As poll_until, but TimeoutError past `timeout`, saying `message` (a text, or a function
    that makes it then)."""
    value = poll_until(condition, timeout, poll)
    if not value:
        raise TimeoutError(message() if callable(message) else message)
    return value
