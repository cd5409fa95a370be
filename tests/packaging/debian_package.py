#!/usr/bin/env python3
"""The Debian package cpack builds from this build folder.

  debian_package.py CPACK BUILD TREE VERSION

TREE is what `cmake --install` installed from BUILD. The package must hold
exactly those files, carry the project's version and section, and depend on
the package of every library its programs link. Exits 1 on a fault, 77 when
dpkg's tools are missing (the test is then skipped).
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
PROGRAMS = ("usr/bin/binaural-beats", "usr/bin/binaural-render")
FIELDS = {"Package": "binaural-beats", "Section": "sound"}


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"FAIL: {' '.join(command)} exited {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, name), root) for name in names)
    return found


def build_package(cpack, build, out):
    run([cpack, "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")], cwd=build)
    packages = glob.glob(os.path.join(out, "*.deb"))
    if len(packages) != 1:
        sys.exit(f"FAIL: cpack made {packages}, not one .deb")
    return packages[0]


def needed_libraries(program):
    dynamic = run(["readelf", "--dynamic", program])
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def owning_packages(soname):
    """The installed packages that ship the library, e.g. libqt6widgets6."""
    found = subprocess.run(["dpkg", "-S", f"*/{soname}"], capture_output=True, text=True).stdout
    return {line.split(":")[0] for line in found.splitlines() if line.endswith("/" + soname)}


def names_answered_by(package):
    """The package's own name and the virtual names it provides: a Depends
    on libjack-0.125 is met by libjack0, which provides it."""
    provides = subprocess.run(["dpkg-query", "--show", "--showformat=${Provides}", package],
                              capture_output=True, text=True).stdout
    return {package} | depends_names(provides)


def depends_names(depends):
    names = set()
    for item in filter(str.strip, depends.split(",")):
        for alternative in item.split("|"):
            names.add(alternative.split("(")[0].strip())
    return names


def check(deb, tree, version, unpacked):
    failures = []
    fields = dict(FIELDS, Version=version)
    for field, wanted in fields.items():
        value = run(["dpkg-deb", "--field", deb, field]).strip()
        if value != wanted:
            failures.append(f"{field} is {value!r}, not {wanted!r}")

    run(["dpkg-deb", "--extract", deb, unpacked])
    packaged, installed = files_under(unpacked), files_under(tree)
    failures += [f"installed but not packaged: {path}" for path in sorted(installed - packaged)]
    failures += [f"packaged but not installed: {path}" for path in sorted(packaged - installed)]
    failures += [f"no {path} in the package" for path in PROGRAMS if path not in packaged]

    depends = depends_names(run(["dpkg-deb", "--field", deb, "Depends"]))
    for program in PROGRAMS:
        path = os.path.join(unpacked, program)
        if not os.path.isfile(path):
            continue
        libraries = needed_libraries(path)
        if not libraries:
            failures.append(f"{program} links no shared library: not a dynamic program?")
        for soname in libraries:
            owners = owning_packages(soname)
            if not any(names_answered_by(owner) & depends for owner in owners):
                failures.append(f"{program} links {soname} of {sorted(owners)}, not in Depends {sorted(depends)}")
    return failures


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    cpack, build, tree, version = argv[1:]
    for tool in ("dpkg-deb", "dpkg", "dpkg-query", "dpkg-shlibdeps", "readelf"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return SKIP
    with tempfile.TemporaryDirectory() as scratch:
        deb = build_package(cpack, build, os.path.join(scratch, "out"))
        failures = check(deb, tree, version, os.path.join(scratch, "unpacked"))
    for line in failures:
        print("FAIL:", line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
