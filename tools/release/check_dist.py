"""Checks on the release files, looking inside the archives (zip, tar, .deb)
and the programs (PE and ELF sections):

    check_dist.py compare DIST_A DIST_B
        Fails unless both folders hold the same files with the same bytes;
        for each file that differs it names the first differing archive
        member, then inside a program the first differing section.
    check_dist.py paths DIST STRING...
        Fails when any file, archive member (name or contents, at any depth)
        holds one of the strings, as UTF-8 or as UTF-16 (Windows resources).
"""
import bz2
import gzip
import io
import lzma
import os
import struct
import sys
import tarfile
import zipfile


# --- containers ----------------------------------------------------------------

def ar_members(data):
    """(name, bytes) of a Unix ar archive (a .deb)."""
    pos, out = 8, []
    while pos + 60 <= len(data):
        header = data[pos:pos + 60]
        name = header[:16].decode("ascii", "replace").strip().rstrip("/")
        size = int(header[48:58].decode("ascii").strip())
        out.append((name, data[pos + 60:pos + 60 + size]))
        pos += 60 + size + (size & 1)
    return out


def uncompress(name, data):
    """The bytes inside a compressed file, or None when it is not one we read."""
    try:
        if name.endswith(".xz"):
            return lzma.decompress(data)
        if name.endswith(".gz"):
            return gzip.decompress(data)
        if name.endswith(".bz2"):
            return bz2.decompress(data)
    except (OSError, lzma.LZMAError, EOFError):
        return None
    return None


def tar_members(data):
    """(name, header text, bytes) of a tar archive."""
    out = []
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as archive:
        for info in archive:
            header = (f"type {info.type!r} mode {info.mode:o} owner {info.uid}:{info.gid} "
                      f"{info.uname}:{info.gname} mtime {info.mtime} link {info.linkname!r}")
            body = archive.extractfile(info).read() if info.isfile() else b""
            out.append((info.name, header, body))
    return out


def members(name, data):
    """The parts of a container, as (name, header text, bytes); None for a leaf."""
    if data.startswith(b"PK\x03\x04"):
        out = []
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            for info in archive.infolist():
                header = (f"date {info.date_time} attributes {info.external_attr:o} "
                          f"system {info.create_system} method {info.compress_type}")
                out.append((info.filename, header, archive.read(info)))
        return out
    if data.startswith(b"!<arch>\n"):
        return [(n, "", d) for n, d in ar_members(data)]
    inner = uncompress(name, data)
    if inner is not None:
        return [(os.path.basename(name).rsplit(".", 1)[0], "", inner)]
    if name.endswith(".tar") or (len(data) > 262 and data[257:262] == b"ustar"):
        try:
            return tar_members(data)
        except tarfile.TarError:
            return None
    return None


# --- programs ------------------------------------------------------------------

def pe_sections(data):
    """[(name, bytes)] of a PE file, the headers first; None if not PE."""
    if not data.startswith(b"MZ") or len(data) < 64:
        return None
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    count, _, symbols, nsymbols, optional = struct.unpack_from("<HIIIH", data, pe + 6)
    table = pe + 24 + optional
    strings = symbols + nsymbols * 18
    out, first = [], len(data)
    for i in range(count):
        raw = data[table + 40 * i:table + 40 * i + 40]
        name = raw[:8].rstrip(b"\0").decode("latin-1")
        if name.startswith("/") and name[1:].isdigit() and symbols:
            start = strings + int(name[1:])
            name = data[start:data.index(b"\0", start)].decode("latin-1")
        size, offset = struct.unpack_from("<II", raw, 16)
        if offset:
            first = min(first, offset)
        out.append((name, data[offset:offset + size] if offset else b""))
    return [("the headers", data[:first])] + out


def elf_sections(data):
    """[(name, bytes)] of an ELF file, the headers first; None if not ELF."""
    if not data.startswith(b"\x7fELF"):
        return None
    wide, little = data[4] == 2, data[5] == 1
    e = "<" if little else ">"
    if wide:
        shoff, = struct.unpack_from(e + "Q", data, 0x28)
        entsize, count, strndx = struct.unpack_from(e + "HHH", data, 0x3A)
        fmt, at = e + "IIQQQQ", (0, 1, 4, 5)
    else:
        shoff, = struct.unpack_from(e + "I", data, 0x20)
        entsize, count, strndx = struct.unpack_from(e + "HHH", data, 0x2E)
        fmt, at = e + "IIIIII", (0, 1, 4, 5)
    heads = []
    for i in range(count):
        f = struct.unpack_from(fmt, data, shoff + i * entsize)
        heads.append((f[at[0]], f[at[1]], f[at[2]], f[at[3]]))
    names = heads[strndx] if strndx < len(heads) else None
    out, first = [], len(data)
    for name_at, kind, offset, size in heads:
        name = "?"
        if names:
            start = names[2] + name_at
            name = data[start:data.index(b"\0", start)].decode("latin-1")
        body = b"" if kind == 8 else data[offset:offset + size]  # SHT_NOBITS
        if body:
            first = min(first, offset)
        out.append((name, body))
    return [("the headers", data[:first])] + out + [("the section table", data[shoff:])]


# --- compare -------------------------------------------------------------------

def first_byte(a, b):
    n = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return f"first differing byte at offset {n} (sizes {len(a)} and {len(b)})"


def difference(name, a, b):
    """Where A and B (the contents of NAME) first differ, as a phrase."""
    parts_a, parts_b = members(name, a), members(name, b)
    if parts_a is not None and parts_b is not None:
        names_a = [p[0] for p in parts_a]
        names_b = [p[0] for p in parts_b]
        if names_a != names_b:
            only = sorted(set(names_a) ^ set(names_b))
            return f"members differ: {', '.join(only) or 'same names, other order'}"
        for (member, head_a, body_a), (_, head_b, body_b) in zip(parts_a, parts_b):
            if head_a != head_b:
                return f"member {member}: header [{head_a}] vs [{head_b}]"
            if body_a != body_b:
                return f"member {member}: {difference(member, body_a, body_b)}"
        return "the archives' own bytes (their members are the same)"
    for sections in (pe_sections, elf_sections):
        secs_a, secs_b = sections(a), sections(b)
        if secs_a is not None and secs_b is not None:
            if [s[0] for s in secs_a] != [s[0] for s in secs_b]:
                return "other sections: " + " ".join(s[0] for s in secs_a) + \
                       " vs " + " ".join(s[0] for s in secs_b)
            for (section, body_a), (_, body_b) in zip(secs_a, secs_b):
                if body_a != body_b:
                    return f"section {section}: {first_byte(body_a, body_b)}"
            return f"between sections: {first_byte(a, b)}"
    return first_byte(a, b)


def files_in(dist):
    """The files below DIST (the winget manifests lie in a folder), as relative paths."""
    out = []
    for folder, _, names in os.walk(dist):
        out += [os.path.relpath(os.path.join(folder, n), dist) for n in names]
    return sorted(out)


def compare(dist_a, dist_b):
    files_a, files_b = files_in(dist_a), files_in(dist_b)
    problems = [f"{f}: only in {d}" for f, d in
                [(f, dist_a) for f in files_a if f not in files_b] +
                [(f, dist_b) for f in files_b if f not in files_a]]
    same = 0
    for f in files_a:
        if f not in files_b:
            continue
        with open(os.path.join(dist_a, f), "rb") as fa, open(os.path.join(dist_b, f), "rb") as fb:
            a, b = fa.read(), fb.read()
        if a == b:
            same += 1
        else:
            problems.append(f"{f}: {difference(f, a, b)}")
    for p in problems:
        print(f"release: differs: {p}", file=sys.stderr)
    if not problems:
        print(f"release: all {same} files of dist/ are the same, byte for byte")
    return not problems


# --- paths ---------------------------------------------------------------------

def scan(where, name, data, needles, found):
    for needle, forms in needles:
        if any(form in data for form in forms):
            found.append(f"{where} holds {needle}")
    parts = members(name, data)
    for member, head, body in parts or []:
        inner = f"{where} > {member}"
        for needle, forms in needles:
            if any(form in (member + head).encode() for form in forms):
                found.append(f"{inner}: its name or header holds {needle}")
        scan(inner, member, body, needles, found)


def paths(dist, strings):
    needles = [(s, (s.encode(), s.encode("utf-16-le"))) for s in strings]
    found, count = [], 0
    for f in files_in(dist):
        with open(os.path.join(dist, f), "rb") as source:
            scan(f, f, source.read(), needles, found)
        count += 1
    for line in found:
        print(f"release: {line}", file=sys.stderr)
    if not found:
        print(f"release: none of the {count} files of {dist} (members and sections "
              f"included) names {', '.join(strings)}")
    return not found


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "compare":
        ok = compare(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "paths":
        ok = paths(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
