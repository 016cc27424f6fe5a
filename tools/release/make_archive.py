"""Packs a folder the same way every time: entries sorted, every timestamp
SOURCE_DATE_EPOCH (not before 1980, which zip cannot hold), plain modes and
owners, nothing from the machine, the user, the umask or the clock.

    make_archive.py FOLDER OUT.zip      (the archive holds FOLDER's contents)
    make_archive.py FOLDER OUT.tar.xz
"""
import io
import lzma
import os
import sys
import tarfile
import time
import zipfile


def walk(folder):
    """(name in the archive, path, is a folder) for everything below FOLDER, sorted."""
    entries = []
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for name in dirs + sorted(files):
            path = os.path.join(base, name)
            rel = os.path.relpath(path, folder).replace(os.sep, "/")
            entries.append((rel, path, os.path.isdir(path)))
    entries.sort()
    return entries


def write_zip(entries, out, epoch):
    stamp = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(out, "w") as archive:
        for name, path, is_dir in entries:
            if is_dir:
                continue
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 3
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)


def write_tar_xz(entries, out, epoch):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for name, path, is_dir in entries:
            info = tarfile.TarInfo(name)
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if is_dir:
                info.type = tarfile.DIRTYPE
                info.mode = 0o755
                archive.addfile(info)
            else:
                info.mode = 0o644
                info.size = os.path.getsize(path)
                with open(path, "rb") as source:
                    archive.addfile(info, source)
    # One thread: xz's output differs with the number of threads.
    with open(out, "wb") as sink:
        sink.write(lzma.compress(data.getvalue(), preset=9))


def main():
    folder, out = sys.argv[1], sys.argv[2]
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800)
    entries = walk(folder)
    if out.endswith(".zip"):
        write_zip(entries, out, epoch)
    elif out.endswith(".tar.xz"):
        write_tar_xz(entries, out, epoch)
    else:
        sys.exit(f"make_archive.py: no archive format for {out}")


if __name__ == "__main__":
    main()
