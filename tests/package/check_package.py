#!/usr/bin/python3
"""The release ZIP as its users meet it: unpacked over a folder that holds
their own dictionary and volume setting, and described by the guides.

    check_package.py release CMAKE VERSION BUILD... -- GUIDE.html...

installs each build into qorZQUkr-VERSION/ and zips that folder, as
scripts/build.sh does, then checks the ZIP. Prints what is wrong and exits 1,
or exits 0 in silence.
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import zipfile

# The files the user writes and keeps in the host's current folder.
USER_FILES = {
    "qorZQUkr.dic": "Кыййив=Кыйив\r\n грн = грывэнь \r\n".encode("cp1251"),
    "qorzq.ini": b"[Parameters]\r\nVolume=37\r\n",
}


def members(zip_path):
    with zipfile.ZipFile(zip_path) as archive:
        return [name for name in archive.namelist() if not name.endswith("/")]


def unpack(zip_path, folder, target_of):
    """Writes each file of the ZIP where target_of(member) says, over whatever is there."""
    with zipfile.ZipFile(zip_path) as archive:
        for name in archive.namelist():
            target = target_of(pathlib.PurePosixPath(name))
            if name.endswith("/") or target is None:
                continue
            path = folder / target
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(archive.read(name))


# How people unpack a release into the host's folder: as it is; the content of
# its one top folder; every file straight into the folder, paths dropped (as
# when all files are selected in a ZIP and copied out).
UNPACKINGS = {
    "as packed": lambda member: member,
    "the top folder's content": lambda member: pathlib.PurePosixPath(*member.parts[1:]) if len(member.parts) > 1 else None,
    "every file into one folder": lambda member: member.name,
}


def user_file_problems(zip_path):
    problems = []
    kept = {name.casefold() for name in USER_FILES}
    for name in members(zip_path):
        if pathlib.PurePosixPath(name).name.casefold() in kept:  # Windows' names ignore letter case
            problems.append(f"{name}: the package carries a file under a name the user keeps")
    for way, target_of in UNPACKINGS.items():
        with tempfile.TemporaryDirectory() as folder:
            host = pathlib.Path(folder)
            for name, content in USER_FILES.items():
                (host / name).write_bytes(content)
            unpack(zip_path, host, target_of)
            for name, content in USER_FILES.items():
                if (host / name).read_bytes() != content:
                    problems.append(f"unpacked {way}: the user's {name} was overwritten")
            if not any(host.rglob("qorZQUkr.ewk")):
                problems.append(f"unpacked {way}: no qorZQUkr.ewk came out of the package")
    return problems


def package_section(guide):
    source = pathlib.Path(guide).read_text(encoding="utf-8")
    section = re.search(r'<h2 id="package">(.*?)(?=<h2 )', source, re.S)
    return section.group(1) if section else ""


def listing_problems(zip_path, guides):
    """Each guide's section on the package names every folder and file the ZIP holds."""
    names = set()
    for name in members(zip_path):
        parts = pathlib.PurePosixPath(name).parts[1:]  # under the top folder
        names.update(parts)
    problems = []
    for guide in guides:
        named = set(re.findall(r"<code>([^<]+)</code>", package_section(guide)))
        for missing in sorted(names - named):
            problems.append(f"{guide}: the section on the package does not name {missing}")
    return problems


def assemble(cmake, version, builds, folder):
    """The package as scripts/build.sh makes it: every build installed into one folder, zipped."""
    name = f"qorZQUkr-{version}"
    for build in builds:
        subprocess.run([cmake, "--install", build, "--prefix", str(folder / name), "--strip"],
                       check=True, stdout=subprocess.DEVNULL)
    packer = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "pack-zip.py"
    subprocess.run([sys.executable, str(packer), str(folder / f"{name}.zip"), str(folder / name)], check=True,
                   env={**os.environ, "SOURCE_DATE_EPOCH": os.environ.get("SOURCE_DATE_EPOCH", "0")})
    return folder / f"{name}.zip"


def main(arguments):
    if len(arguments) < 4 or arguments[0] != "release" or "--" not in arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    split = arguments.index("--")
    cmake, version, builds, guides = arguments[1], arguments[2], arguments[3:split], arguments[split + 1:]
    with tempfile.TemporaryDirectory() as folder:
        zip_path = assemble(cmake, version, builds, pathlib.Path(folder))
        problems = user_file_problems(zip_path) + listing_problems(zip_path, guides)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
