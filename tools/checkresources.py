#!/usr/bin/env python3
"""Checks that every compiled-in resource the program names exists.

usage: checkresources.py SOURCE_DIR

- Every resource path that the code names as a text (":/path" or "qrc:/path",
  in core/, ui/ and app/) is provided by a resource file (.qrc): a file entry
  under its prefix, or an alias.
- Every picture, style sheet or script that a compiled-in page, style sheet or
  script names by a relative address (src=, href=, url(...)) is provided too,
  taken from the page's own resource path.
- Every file a resource file lists exists beside it; in the drawn pictures'
  list (resources/pictures/pictures.qrc) an entry needs its drawing instead:
  the .svg of the same name, or the frames name.1.svg, name.2.svg, ...

Paths completed at run time ("...%1.png", text joined to a path) are not
checked. Prints one line per fault and exits with 1 when there is any.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
skip_dirs = ("build", ".git")
faults = []

# The resources the .qrc files provide, and the source file behind each.
provided = {}
for folder, dirs, names in os.walk(root):
    dirs[:] = [d for d in dirs if not d.startswith(skip_dirs)]
    for name in names:
        if not name.endswith(".qrc"):
            continue
        qrc = os.path.join(folder, name)
        try:
            tree = ET.parse(qrc)
        except ET.ParseError as error:
            faults.append(f"{os.path.relpath(qrc, root)}: not a readable resource file ({error})")
            continue
        drawn = os.path.relpath(qrc, root) == os.path.join("resources", "pictures", "pictures.qrc")
        for resource in tree.getroot().iter("qresource"):
            prefix = (resource.get("prefix") or "/").strip("/")
            for entry in resource.iter("file"):
                path = (entry.text or "").strip()
                alias = entry.get("alias") or path
                provided["/".join(p for p in (prefix, alias) if p)] = qrc
                source = os.path.join(folder, path)
                if drawn:
                    stem = os.path.splitext(source)[0]
                    if not (os.path.isfile(stem + ".svg") or os.path.isfile(stem + ".1.svg")):
                        faults.append(f"{os.path.relpath(qrc, root)}: {path} has no drawing {os.path.relpath(stem, root)}.svg")
                elif not os.path.isfile(source):
                    faults.append(f"{os.path.relpath(qrc, root)}: lists {path}, which does not exist")

# Resource paths named in the code.
named = re.compile(r'''["'](?:qrc)?:/{1,3}([^"'%\n\\]+)\\?["']''')
for top in ("core", "ui", "app"):
    for folder, _, names in os.walk(os.path.join(root, top)):
        for name in names:
            if not name.endswith((".cpp", ".h", ".qml", ".js", ".html", ".css")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    for match in named.finditer(line):
                        resource = match.group(1).strip("/")
                        if resource.endswith("/") or not os.path.splitext(resource)[1]:
                            continue  # a folder, or a path completed at run time
                        if resource.startswith("qtwebchannel/"):
                            continue  # Qt's own
                        if resource not in provided:
                            faults.append(f"{os.path.relpath(path, root)}:{number}: names :/{resource}, which no .qrc provides")

# Relative addresses in compiled-in pages, style sheets and scripts.
relative = re.compile(r'''(?:src|href)\s*=\s*["']([^"'#?]+)["']|url\(\s*["']?([^"')]+?)["']?\s*\)''')
for resource, qrc in sorted(provided.items()):
    if not resource.endswith((".html", ".css", ".js", ".qml")):
        continue
    source = None
    tree = ET.parse(qrc)
    for entry in tree.getroot().iter("file"):
        prefix_alias = entry.get("alias") or (entry.text or "").strip()
        if resource.endswith(prefix_alias):
            source = os.path.join(os.path.dirname(qrc), (entry.text or "").strip())
            break
    if not source or not os.path.isfile(source):
        continue
    base = os.path.dirname(resource)
    with open(source, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            for match in relative.finditer(line):
                address = (match.group(1) or match.group(2) or "").strip()
                if (not address or ":" in address or address.startswith(("/", "%", "'", "+", "data")) or
                        "%" in address or "'" in address or '"' in address or "+" in address):
                    continue  # absolute, another scheme, or completed at run time
                target = os.path.normpath(os.path.join(base, address)).replace(os.sep, "/")
                if target not in provided:
                    faults.append(f"{os.path.relpath(source, root)}:{number}: names {address}, "
                                  f"which as :/{target} no .qrc provides")

for fault in faults:
    print(fault)
print(f"{len(faults)} missing resources" if faults else "every named resource exists", file=sys.stderr)
sys.exit(1 if faults else 0)
