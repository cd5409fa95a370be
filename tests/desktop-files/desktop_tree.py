#!/usr/bin/env python3
"""The installed tree as a desktop sees it.

  desktop_tree.py install CMAKE BUILD TREE   install BUILD into TREE (prefix TREE/usr)
  desktop_tree.py CHECK TREE [VERSION]       one check of the installed tree

Each check prints what is wrong and exits 1; 77 means a tool it needs is
missing (the test is then skipped).
"""
import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

METAINFO = "usr/share/metainfo/org.binauralbeats.BinauralBeats.metainfo.xml"
LAUNCHER = "usr/share/applications/binaural-beats.desktop"
MIME_PACKAGE = "usr/share/mime/packages/binaural-beats-sequence.xml"
ICON_NAME = "binaural-beats"
ICON_SIZES = (48, 64, 128, 256)
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
SKIP = 77


class Failures:
    def __init__(self):
        self.lines = []

    def add(self, line):
        self.lines.append(line)

    def exit_code(self):
        for line in self.lines:
            print("FAIL:", line)
        return 1 if self.lines else 0


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def tool_or_skip(name):
    path = shutil.which(name)
    if path is None:
        print(f"SKIP: {name} is not installed")
        sys.exit(SKIP)
    return path


def install(cmake, build, tree):
    shutil.rmtree(tree, ignore_errors=True)
    result = run([cmake, "--install", build, "--prefix", os.path.join(tree, "usr")])
    sys.stdout.write(result.stdout + result.stderr)
    return result.returncode


def validator_complaints(output):
    """Lines that report an error or a warning; pedantic notes and hints pass."""
    return [line.strip() for line in output.splitlines()
            if re.match(r"\s*[EW]: ", line) or re.search(r"\b(error|warning)\b", line)]


def read_launcher(tree):
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str
    parser.read(os.path.join(tree, LAUNCHER), encoding="utf-8")
    return parser["Desktop Entry"]


def declared_mime_types(tree):
    folder = os.path.join(tree, "usr/share/mime/packages")
    types = set()
    for name in os.listdir(folder):
        root = ET.parse(os.path.join(folder, name)).getroot()
        types.update(node.get("type") for node in root.iter(MIME_NS + "mime-type"))
    return types


def check_metainfo(tree, version, failures):
    """appstreamcli on the tree (which also follows the launchable to its
    desktop file), and the newest release is the project's version."""
    appstreamcli = tool_or_skip("appstreamcli")
    result = run([appstreamcli, "validate-tree", "--no-net", tree])
    for line in validator_complaints(result.stdout + result.stderr):
        failures.add(f"appstreamcli: {line}")
    if result.returncode != 0:
        failures.add(f"appstreamcli validate-tree exited {result.returncode}")
    releases = ET.parse(os.path.join(tree, METAINFO)).getroot().findall("releases/release")
    newest = releases[0].get("version") if releases else None
    if newest != version:
        failures.add(f"newest release in the metainfo is {newest}, the project is {version}")


def check_launcher(tree, _version, failures):
    """desktop-file-validate, and every name the launcher gives is installed:
    the program it runs, its icon at every size, the MIME types it opens."""
    validate = tool_or_skip("desktop-file-validate")
    result = run([validate, os.path.join(tree, LAUNCHER)])
    for line in validator_complaints(result.stdout + result.stderr):
        failures.add(f"desktop-file-validate: {line}")
    entry = read_launcher(tree)
    program = entry.get("Exec", "").split()[0]
    if not os.access(os.path.join(tree, "usr/bin", program), os.X_OK):
        failures.add(f"Exec runs {program}, which is not installed in usr/bin")
    if "%f" not in entry.get("Exec", "").split():
        failures.add("Exec takes no file (%f)")
    icon = entry.get("Icon")
    for folder in [f"{size}x{size}" for size in ICON_SIZES] + ["scalable"]:
        extension = "svg" if folder == "scalable" else "png"
        if not os.path.isfile(os.path.join(tree, f"usr/share/icons/hicolor/{folder}/apps/{icon}.{extension}")):
            failures.add(f"Icon={icon} has no {folder} icon")
    declared = declared_mime_types(tree)
    for mime_type in filter(None, entry.get("MimeType", "").split(";")):
        if mime_type not in declared:
            failures.add(f"MimeType {mime_type} is declared by no installed MIME package")


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", header[16:24])


def check_icons(tree, _version, failures):
    """Each installed PNG is a PNG of its folder's size."""
    for size in ICON_SIZES:
        path = os.path.join(tree, f"usr/share/icons/hicolor/{size}x{size}/apps/{ICON_NAME}.png")
        if not os.path.isfile(path):
            failures.add(f"no {size} px icon at {path}")
        elif png_size(path) != (size, size):
            failures.add(f"{path} is {png_size(path)}, not {size}x{size}")


def check_mime(tree, _version, failures):
    """The MIME package is well formed, and a private MIME database built
    from it alone maps *.sbg to the type, a kind of plain text."""
    package = os.path.join(tree, MIME_PACKAGE)
    try:
        ET.parse(package)
    except ET.ParseError as error:
        failures.add(f"{package} is not well formed: {error}")
        return
    update = tool_or_skip("update-mime-database")
    with tempfile.TemporaryDirectory() as database:
        os.mkdir(os.path.join(database, "packages"))
        shutil.copy(package, os.path.join(database, "packages"))
        result = run([update, database])
        if result.returncode != 0:
            failures.add(f"update-mime-database: {result.stderr.strip()}")
            return
        with open(os.path.join(database, "globs2"), encoding="utf-8") as globs:
            if not any(line.strip().endswith(":application/x-sbg:*.sbg") for line in globs):
                failures.add("globs2 maps no *.sbg to application/x-sbg")
        with open(os.path.join(database, "subclasses"), encoding="utf-8") as subclasses:
            if "application/x-sbg text/plain" not in subclasses.read().splitlines():
                failures.add("application/x-sbg is not a sub-class of text/plain")


CHECKS = {"metainfo": check_metainfo, "launcher": check_launcher,
          "icons": check_icons, "mime": check_mime}


def main(argv):
    if len(argv) == 5 and argv[1] == "install":
        return install(argv[2], argv[3], argv[4])
    if len(argv) in (3, 4) and argv[1] in CHECKS:
        failures = Failures()
        CHECKS[argv[1]](argv[2], argv[3] if len(argv) == 4 else None, failures)
        return failures.exit_code()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
