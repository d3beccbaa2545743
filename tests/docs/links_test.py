#!/usr/bin/env python3
"""Every relative link of the project's Markdown pages resolves: the file
exists and, with a #fragment, the target page has that heading.

    links_test.py ROOT
"""
import re
import subprocess
import sys
from pathlib import Path

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^\s*(```|~~~)")
INLINE_CODE = re.compile(r"`[^`]*`")


def slug(heading):
    """The anchor a heading gets where the pages are read (GitHub's rule:
    lower case, punctuation dropped, spaces to hyphens, letters of any
    script kept)."""
    text = INLINE_CODE.sub(lambda m: m.group(0)[1:-1], heading.strip()).lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def lines_outside_code(path):
    fenced = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def anchors(path):
    found, seen = set(), {}
    for _, line in lines_outside_code(path):
        m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            base = slug(m.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def main(root):
    root = Path(root).resolve()
    pages = subprocess.run(["git", "-C", str(root), "ls-files", "*.md"], check=True,
                           capture_output=True, text=True).stdout.split()
    if not pages:
        sys.exit("no Markdown pages found under " + str(root))
    checked, broken = 0, []
    for page in map(root.joinpath, pages):
        for number, line in lines_outside_code(page):
            for target in LINK.findall(INLINE_CODE.sub("", line)):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # http:, mailto: and the like: not ours to check
                checked += 1
                file_part, _, fragment = target.partition("#")
                dest = (page.parent / file_part).resolve() if file_part else page
                where = f"{page.relative_to(root)}:{number}: {target}"
                if not dest.exists():
                    broken.append(f"{where}: no such file")
                elif fragment and dest.suffix == ".md" and fragment not in anchors(dest):
                    broken.append(f"{where}: no heading with that anchor")
    print(f"{checked} links checked in {len(pages)} pages")
    for b in broken:
        print(b)
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main(sys.argv[1])
