"""The content tree: files staged per package, one fixed time, packed by `pak`."""

import os
import shutil
import subprocess

# Every file gets this modification time before packing (2026-01-01 00:00 UTC):
# `pak` stores it, and the packages come out the same on every run.
FIXED_TIME = 1767225600

PACKAGES = ("xml", "xml_en", "data", "data_en", "data_logo")


class Content:
    """Files by path relative to the working folder. A path whose first part
    is a package name ("xml/app.xml", "data/fonts/arial12.txt") goes into
    that package; the others ("language_id.xml") lie loose."""

    def __init__(self):
        self.files = {}
        # The top elements of the language's texts (xml_en/en.xml), which
        # several stages add to; the generator writes the file last.
        self.strings = []
        # XML documents later stages may still add to, by path; the
        # generator writes them last.
        self.trees = {}

    def add(self, path, data):
        if path != path.lower():
            raise ValueError("names are lower case: " + path)
        if len(path.replace("/", "\\").encode("ascii")) > 255:
            raise ValueError("name longer than 255 bytes: " + path)
        if path in self.files:
            raise ValueError("added twice: " + path)
        self.files[path] = bytes(data)

    def add_tree(self, path, root):
        """An XML document kept as its element tree until the end."""
        if path in self.trees:
            raise ValueError("added twice: " + path)
        self.trees[path] = root

    def tree(self, path):
        return self.trees[path]


def _write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (FIXED_TIME, FIXED_TIME))


def write(content, out, pak_tool):
    """Writes the loose files into out and each package as
    out/packages/<name>.pak, staged in out/staging/<name>/<name>/..."""
    staging = os.path.join(out, "staging")
    if os.path.isdir(staging):
        shutil.rmtree(staging)
    os.makedirs(os.path.join(out, "packages"), exist_ok=True)
    used = set()
    for path in sorted(content.files):
        root = path.split("/", 1)[0]
        if "/" in path and root in PACKAGES:
            used.add(root)
            _write(os.path.join(staging, root, *path.split("/")), content.files[path])
        else:
            _write(os.path.join(out, *path.split("/")), content.files[path])
    for name in PACKAGES:
        target = os.path.join(out, "packages", name + ".pak")
        if name not in used:
            if os.path.exists(target):
                os.remove(target)
            continue
        subprocess.run([pak_tool, "create", target, os.path.join(staging, name)], check=True,
                       stdout=subprocess.DEVNULL)
    shutil.rmtree(staging)
