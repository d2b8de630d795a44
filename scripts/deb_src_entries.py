#!/usr/bin/env python3
"""Prints deb-src entries (deb822) for the Debian archive this machine already installs from:
every enabled binary entry of the release's own suites (CODENAME, CODENAME-updates,
CODENAME-security, ...) in /etc/apt/sources.list and sources.list.d, in either the one-line or
the deb822 form, turned into a source entry with the same URIs, suites, components and key.
Third-party entries are left out (other suite names, or a release file whose origin is not
Debian), and so are suites that already have a source entry.

Usage: deb_src_entries.py CODENAME OWN_FILE [APT_DIR [LISTS_DIR]]
OWN_FILE names the file the entries are written to, which is not read (so a second run prints
the same entries); APT_DIR defaults to /etc/apt, LISTS_DIR to /var/lib/apt/lists.
"""

import pathlib
import re
import sys


def deb822_stanzas(text):
    """Yields each stanza of a deb822 file as a list of (field, value) in file order. A value
    keeps its continuation lines (an inline Signed-By key spans many)."""
    fields = []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                yield fields
            fields = []
        elif line[0] in " \t" and fields:
            name, value = fields[-1]
            fields[-1] = (name, value + "\n" + line)
        elif ":" in line:
            name, value = line.split(":", 1)
            fields.append((name.strip(), value.strip()))
    if fields:
        yield fields


def field(fields, name):
    for key, value in fields:
        if key.lower() == name.lower():
            return value
    return None


def one_line_entries(text):
    """Yields (type, options, uri, suite, components) for each one-line entry."""
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        match = re.match(r"^(deb|deb-src)\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if match:
            kind, options, uri, suite, components = match.groups()
            yield kind, (options or "").split(), uri, suite, components.split()


def entries(apt_dir, own_file):
    """Yields (type, uri, suite, components, extra fields) for every enabled entry."""
    files = [apt_dir / "sources.list"] + sorted((apt_dir / "sources.list.d").glob("*.list"))
    for path in files:
        if not path.is_file() or path.name == own_file:
            continue
        for kind, options, uri, suite, components in one_line_entries(path.read_text()):
            extra = []
            for option in options:
                name, _, value = option.partition("=")
                if name == "signed-by":
                    extra.append(("Signed-By", value))
                elif name == "arch":
                    extra.append(("Architectures", value.replace(",", " ")))
            yield kind, uri, suite, components, extra
    for path in sorted((apt_dir / "sources.list.d").glob("*.sources")):
        if path.name == own_file:
            continue
        for fields in deb822_stanzas(path.read_text()):
            if (field(fields, "Enabled") or "yes").lower() == "no":
                continue
            kept = ("signed-by", "architectures", "trusted")
            extra = [(name, value) for name, value in fields if name.lower() in kept]
            for kind in (field(fields, "Types") or "").split():
                for uri in (field(fields, "URIs") or "").split():
                    for suite in (field(fields, "Suites") or "").split():
                        components = (field(fields, "Components") or "").split()
                        yield kind, uri, suite, components, extra


def origin(lists_dir, uri, suite):
    """The Origin of the suite's release file as the last update fetched it, or None where
    there is none (lists removed, or never updated)."""
    stem = re.sub(r"^[a-z+]+://", "", uri.rstrip("/")).replace("/", "_")
    for name in ("InRelease", "Release"):
        path = lists_dir / f"{stem}_dists_{suite}_{name}"
        if path.is_file():
            match = re.search(r"^Origin:\s*(.+)$", path.read_text(errors="replace"), re.M)
            return match.group(1).strip() if match else ""
    return None


def main():
    codename = sys.argv[1]
    own_file = pathlib.Path(sys.argv[2]).name
    apt_dir = pathlib.Path(sys.argv[3] if len(sys.argv) > 3 else "/etc/apt")
    lists_dir = pathlib.Path(sys.argv[4] if len(sys.argv) > 4 else "/var/lib/apt/lists")
    release_suite = re.compile(rf"^{re.escape(codename)}(-[a-z-]+)?$")
    found = list(entries(apt_dir, own_file))
    have_source = {(uri.rstrip("/"), suite) for kind, uri, suite, _, _ in found if kind == "deb-src"}
    printed = set()
    for kind, uri, suite, components, extra in found:
        key = (uri.rstrip("/"), suite)
        if kind != "deb" or not release_suite.match(suite) or key in have_source or key in printed:
            continue
        if origin(lists_dir, uri, suite) not in (None, "Debian"):
            continue
        printed.add(key)
        print("Types: deb-src")
        print(f"URIs: {uri}")
        print(f"Suites: {suite}")
        print(f"Components: {' '.join(components)}")
        for name, value in extra:
            print(f"{name}: {value}")
        print()


if __name__ == "__main__":
    main()
