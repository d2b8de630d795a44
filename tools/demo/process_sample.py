"""What a long run watches in a process to tell a leak: its resident memory, open descriptors and
threads, read from /proc at the same point of every cycle, and how each of them moved over the
run.

A run's samples move for reasons that are not leaks: the allocator keeps freed pages for a while
and Qt's thread pool lets idle workers go after a time and starts them again on demand. So the
growth is robust against one odd sample: the median of the last tenth of the samples minus the
median of the first tenth (at least three samples each), and the limits leave a small slack for
descriptors and threads.
"""

import os
import pathlib
import statistics

KIB_PER_MIB = 1024

# The limits of growth over a run, after its warm-up.
MEMORY_SLACK_KIB = 2 * KIB_PER_MIB
# A process that leaks a descriptor or a thread per cycle passes these within a few cycles; a
# Qt thread pool's idle workers (its default expiry is 30 s, and it keeps up to one per core)
# and a QDBus or QNetworkAccessManager helper thread started on demand do not.
DESCRIPTOR_SLACK = 4
THREAD_SLACK = 4

# The figures of a sample, their units and their limits of growth.
FIGURES = (("memory", "KiB", MEMORY_SLACK_KIB),
           ("descriptors", "", DESCRIPTOR_SLACK),
           ("threads", "", THREAD_SLACK))


def program_pid(pid, name):
    """The process that runs `name` (its comm, which the kernel cuts to 15 characters): `pid`
    itself or, when `pid` is a launcher that forked it (nsenter, setpriv), a descendant."""
    wanted = name[:15]
    children = _children()
    queue = [pid]
    while queue:
        candidate = queue.pop(0)
        try:
            if pathlib.Path(f"/proc/{candidate}/comm").read_text().strip() == wanted:
                return candidate
        except OSError:
            pass
        queue.extend(children.get(candidate, []))
    raise LookupError(f"no process {name!r} at or below pid {pid}")


def _children():
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            parent = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry.name))
    return children


def sample(pid):
    """{"memory": VmRSS in KiB, "descriptors": open descriptors, "threads": threads} of `pid`."""
    memory = None
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            memory = int(line.split()[1])
    if memory is None:
        raise LookupError(f"process {pid} has no resident memory (a zombie?)")
    return {"memory": memory,
            "descriptors": len(os.listdir(f"/proc/{pid}/fd")),
            "threads": len(os.listdir(f"/proc/{pid}/task"))}


def robust_growth(values):
    """The median of the last tenth of `values` minus the median of the first tenth (each at
    least three values, at most half of them)."""
    if len(values) < 2:
        return 0
    count = min(max(3, len(values) // 10), len(values) // 2)
    return statistics.median(values[-count:]) - statistics.median(values[:count])


def slope(values):
    """The least-squares change per sample: a steady leak shows as a steady slope, which tells
    how far a longer run would go."""
    if len(values) < 2 or len(set(values)) == 1:
        return 0.0
    return statistics.linear_regression(range(len(values)), values).slope


class Series:
    """The samples of one process over a run, the warm-up's left out."""

    def __init__(self, name, pid):
        self.name = name
        self.pid = pid
        self.samples = []

    def take(self):
        self.samples.append(sample(self.pid))

    def values(self, figure):
        return [s[figure] for s in self.samples]

    def summary(self, figure):
        """first, last, max, last - first, the robust growth and the change per cycle of a
        figure."""
        values = self.values(figure)
        return {"first": values[0], "last": values[-1], "max": max(values),
                "change": values[-1] - values[0], "growth": robust_growth(values),
                "per_cycle": round(slope(values), 3)}

    def over_limits(self):
        """The figures whose robust growth is beyond their limits, as sentences; [] when none."""
        found = []
        for figure, unit, limit in FIGURES:
            growth = self.summary(figure)["growth"]
            if growth > limit:
                found.append(f"the {self.name}'s {figure} grew by {growth:g}{_unit(unit)} "
                             f"(limit {limit}{_unit(unit)}) over {len(self.samples)} samples")
        return found

    def report_lines(self):
        """One line per figure, for people: first / last / max / growth and the verdict."""
        lines = []
        for figure, unit, limit in FIGURES:
            s = self.summary(figure)
            verdict = "ok" if s["growth"] <= limit else "OVER"
            lines.append(f"{self.name:<8}{figure:<13}first {s['first']:>8}{_unit(unit)}  "
                         f"last {s['last']:>8}{_unit(unit)}  max {s['max']:>8}{_unit(unit)}  "
                         f"last-first {s['change']:>+7}{_unit(unit)}  "
                         f"growth {s['growth']:>+8g}{_unit(unit)}  (limit {limit}) {verdict}  "
                         f"per cycle {s['per_cycle']:+g}")
        return lines

    def machine_lines(self):
        """One line per figure for scripts: `soak_window_memory first=… last=… …`."""
        lines = []
        for figure, _, limit in FIGURES:
            s = self.summary(figure)
            lines.append(f"soak_{self.name}_{figure} " + " ".join(
                f"{key}={value:g}" for key, value in s.items()) + f" limit={limit}")
        return lines


def _unit(unit):
    return f" {unit}" if unit else ""
