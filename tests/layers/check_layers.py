#!/usr/bin/env python3
"""Every include of src/ names its folder; a folder includes only those below it.

Reads every source and header under src/ and fails, naming the file and the
include, where a folder reaches one it may not use.
"""
import pathlib
import re
import sys

# What each folder may include besides itself: every arrow points down.
ALLOWED = {
    "hal": set(),
    "common": set(),
    "voices": set(),
    "engine": {"hal"},
    "program": {"common", "voices"},
    "platform/audio": {"hal"},
    "platform/soundscape": {"voices"},
    "platform/toolkit": set(),
    # The controller reads the toolkit's Qt-free control and timer interfaces.
    "session": {"engine", "voices", "program", "common", "hal", "platform/toolkit"},
    "cli": {"session", "program", "common", "hal", "platform/audio", "platform/soundscape"},
    "app": {"session", "program", "common", "hal", "voices", "platform/audio", "platform/soundscape",
            "platform/toolkit"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path: str) -> str:
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] == "platform" else parts[0]


def main(source_root: pathlib.Path) -> int:
    faults = []
    for file in sorted(source_root.rglob("*")):
        if file.suffix not in {".h", ".cpp", ".in"}:
            continue
        here = layer_of(file.relative_to(source_root).as_posix())
        for included in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            if "/" not in included:
                if not included.startswith("ui_"):  # uic's generated header
                    faults.append(f"{file}: #include \"{included}\" does not name its folder")
                continue
            there = layer_of(included)
            if there != here and there not in ALLOWED.get(here, set()):
                faults.append(f"{file}: {here} may not include {included}")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} layering faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
