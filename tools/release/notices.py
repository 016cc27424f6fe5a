"""Writes THIRD-PARTY-NOTICES.txt for the Windows zip from the linker's maps:
every library that put code into a program is listed with the version it
was built from and its license text, so the list follows the build, never a
hand-kept one.

    notices.py OUT DEPS_ROOT PROGRAM=MAP...

A library from the Windows library cache (DEPS_ROOT/<triple>, built by
tools/windows/setup.sh) carries its Debian source package and version
(debian-source) and license in share/doc/<name>/; any other is looked up with dpkg, its license being the
package's copyright file. A library of no known component stops the script:
it needs a title here before it can ship.
"""
import hashlib
import os
import re
import subprocess
import sys

# Debian package (a pattern) or cache library -> the component's title.
COMPONENTS = [
    (r"libpng16\.a", "libpng, the PNG library"),
    (r"libz-mingw-w64-dev", "zlib, the compression library"),
    (r"mingw-w64-(i686|x86-64)-dev",
     "mingw-w64 runtime: the program's start-up code, C runtime additions, the import "
     "libraries of the Windows DLLs and winpthreads, the thread library"),
    (r"(gcc|g\+\+)-mingw-w64-(i686|x86-64)(-posix|-win32)?",
     "GCC runtime libraries: libstdc++, the C++ standard library, and libgcc"),
]
CACHE_DOCS = {"libpng16.a": "libpng"}


def linked_files(map_path):
    """The absolute paths of the archives and objects the linker took code from."""
    files, in_members = set(), False
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("Archive member included"):
                in_members = True
                continue
            if in_members and re.match(r"^(Discarded input sections|Memory Configuration|"
                                       r"Allocating common symbols)", line):
                in_members = False
            if in_members:
                found = re.match(r"^(/\S+\.a)\(", line)
                if found:
                    files.add(os.path.realpath(found.group(1)))
            found = re.match(r"^LOAD (/\S+\.o)$", line.rstrip("\n"))
            if found:
                files.add(os.path.realpath(found.group(1)))
    return files


def dpkg(*args):
    return subprocess.run(["dpkg-query", *args], check=True, capture_output=True,
                          text=True, env={**os.environ, "LC_ALL": "C"}).stdout


def owner(path):
    out = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True,
                         env={**os.environ, "LC_ALL": "C"})
    if out.returncode != 0:
        sys.exit(f"notices.py: no Debian package holds {path}")
    return out.stdout.split(":", 1)[0].strip()


def title_of(key):
    for pattern, title in COMPONENTS:
        if re.fullmatch(pattern, key):
            return title
    sys.exit(f"notices.py: {key} is linked in but is no known component; add it to COMPONENTS")


def main():
    out, deps_root, programs = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3:]
    # title -> {"from": set of "what version", "files": set, "programs": set, "licenses": {}}
    components = {}
    for entry in programs:
        program, map_path = entry.split("=", 1)
        for path in sorted(linked_files(map_path)):
            if path.startswith(deps_root + os.sep):
                name = os.path.basename(path)
                doc = CACHE_DOCS.get(name)
                if not doc:
                    sys.exit(f"notices.py: {path} from the library cache is no known component")
                docs = os.path.join(os.path.dirname(os.path.dirname(path)), "share", "doc", doc)
                with open(os.path.join(docs, "debian-source")) as f:
                    source, version = f.read().split()
                upstream = version.split(":")[-1].rsplit("-", 1)[0]
                what = f"{doc} {upstream}, built from Debian's source package {source} {version}"
                title, license_file = title_of(name), os.path.join(docs, "LICENSE")
            else:
                package = owner(path)
                version = dpkg("-W", "-f=${Version}\n", package).split()[0]
                what = f"Debian package {package} {version}"
                title = title_of(package)
                license_file = f"/usr/share/doc/{package}/copyright"
            c = components.setdefault(title, {"from": set(), "files": set(), "programs": set(),
                                              "licenses": {}})
            c["from"].add(what)
            c["files"].add(os.path.basename(path))
            c["programs"].add(program)
            with open(license_file, encoding="utf-8") as f:
                text = f.read().rstrip() + "\n"
            c["licenses"].setdefault(hashlib.sha256(text.encode()).hexdigest(),
                                     (os.path.basename(os.path.dirname(license_file)), text))
    lines = [
        "Third-party software in Velmora",
        "===============================",
        "",
        "Velmora is MIT-licensed (LICENSE.txt). Each Velmora.scr also holds code of the",
        "libraries below, linked in statically. For each: the version it was built from,",
        "the files linked, and its license and copyright notices as its packagers give them.",
        "",
    ]
    order = [title for _, title in COMPONENTS if title in components]
    for number, title in enumerate(order, 1):
        c = components[title]
        lines += [f"{number}. {title}", ""]
        lines += [f"   Version: {w}" for w in sorted(c["from"])]
        lines += [f"   Files linked: {', '.join(sorted(c['files']))}",
                  f"   Linked into: {', '.join(sorted(c['programs']))}", ""]
    for number, title in enumerate(order, 1):
        for source, text in sorted(components[title]["licenses"].values()):
            heading = f"{number}. {title.split(',')[0].split(':')[0]}: license ({source})"
            lines += ["", "-" * 78, heading, "-" * 78, "", text.rstrip("\n")]
    with open(out, "w", encoding="utf-8", newline="\r\n") as sink:
        sink.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
