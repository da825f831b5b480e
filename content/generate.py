#!/usr/bin/env python3
"""Generates the sample game's content and packs it into its packages.

    generate.py --out DIR --pak PATH_TO_PAK [--a3d-tool PATH]

Everything is drawn, composed and written here: pictures, the pixel
alphabet, sounds, names and texts. Each stage (content/stages/) adds its
files to one tree; the tree is written into DIR (the program's working
folder): loose files, and the packages in DIR/packages/. Random numbers
come from fixed seeds and every file gets one fixed time, so two runs give
the same bytes.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib import pack, xml  # noqa: E402
from stages import (clicks, handled, hints, inventory, menus, minigames, minigames2,  # noqa: E402
                    minigames3, scenes, startup, tasks)

# The stages in order; each later one adds its own table of files.
STAGES = (startup, scenes, clicks, tasks, handled, inventory, hints, menus, minigames,
          minigames2, minigames3)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the working folder to fill")
    parser.add_argument("--pak", required=True, help="the pak tool")
    parser.add_argument("--a3d-tool", help="the .a3d writer (tools/a3d-write)")
    args = parser.parse_args(argv)

    content = pack.Content()
    for stage in STAGES:
        stage.build(content, args)
    for path in sorted(content.trees):
        content.add(path, xml.document(content.trees[path]))
    content.add("xml_en/en.xml", xml.document(xml.element("root", None, content.strings)))
    pack.write(content, args.out, args.pak)
    return 0


if __name__ == "__main__":
    sys.exit(main())
