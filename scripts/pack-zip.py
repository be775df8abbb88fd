#!/usr/bin/python3
"""pack-zip.py ZIP DIR: packs DIR into ZIP, under DIR's own name, so that the
same files always give the same bytes, wherever and whenever they are packed:
entries in the byte order of their paths, each dated SOURCE_DATE_EPOCH (UTC),
programs 755 and other files 644, no owner, no other time and no extra fields.
"""
import os
import stat
import sys
import time
import zipfile

# The earliest time a ZIP entry can hold.
ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC


def entries(root):
    """(path in the ZIP, path on disk) of every directory and file under root, sorted."""
    base = os.path.dirname(root)
    found = [(os.path.basename(root) + "/", root)]
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories:
            path = os.path.join(directory, name)
            found.append((os.path.relpath(path, base) + "/", path))
        for name in files:
            path = os.path.join(directory, name)
            found.append((os.path.relpath(path, base), path))
    return sorted(found, key=lambda entry: entry[0].encode("utf-8"))


def main(argv):
    if len(argv) != 3 or "SOURCE_DATE_EPOCH" not in os.environ:
        print("usage: SOURCE_DATE_EPOCH=SECONDS pack-zip.py ZIP DIR", file=sys.stderr)
        return 2
    zip_path, root = argv[1], argv[2].rstrip("/")
    date_time = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), ZIP_EPOCH))[:6]
    with zipfile.ZipFile(zip_path, "w") as archive:
        for name, path in entries(root):
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so the modes below count
            if name.endswith("/"):
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10  # MS-DOS directory bit
                archive.writestr(info, b"")
                continue
            executable = os.stat(path).st_mode & 0o111
            info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
