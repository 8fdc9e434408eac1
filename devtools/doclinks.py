#!/usr/bin/env python3
"""Checks the links between README.md and docs/*.md: every relative link must
name a file that exists and, after '#', a heading of that file (its anchor as
GitHub makes it). Also flags prose blocks (paragraphs, list items) longer than
ten lines. Prints each fault; exits with status 1 when there is one."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))


def anchors(path):
    seen, out, fence = {}, set(), False
    for line in path.read_text().splitlines():
        if line.lstrip().startswith("```"):
            fence = not fence
            continue
        m = None if fence else re.match(r"#{1,6} +(.*?) *#* *$", line)
        if not m:
            continue
        text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", m.group(1))
        slug = re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        out.add(slug if n == 0 else f"{slug}-{n}")
    return out


def prose_blocks(lines):
    """(first line number, length) of each paragraph or list item outside code."""
    fence, start, length = False, None, 0
    for i, line in enumerate(lines + [""], 1):
        if line.lstrip().startswith("```"):
            fence = not fence
        item = re.match(r" *([-*]|\d+\.) ", line)
        ends = fence or not line.strip() or line.lstrip().startswith(("|", "#", "```")) or item
        if ends and start is not None:
            yield start, length
            start = None
        if not fence and line.strip() and not line.lstrip().startswith(("|", "#", "```")):
            if start is None:
                start, length = i, 0
            length += 1


faults = 0
cache = {}
for page in pages:
    text = page.read_text()
    lines = text.splitlines()
    for start, length in prose_blocks(lines):
        if length > 10:
            print(f"{page.relative_to(root)}:{start}: a prose block of {length} lines")
            faults += 1
    for n, line in enumerate(lines, 1):
        for target in re.findall(r"\]\(([^)\s]+)\)", line):
            if re.match(r"[a-z]+:", target):
                continue
            file, _, anchor = target.partition("#")
            dest = (page.parent / file).resolve() if file else page
            if not dest.exists():
                print(f"{page.relative_to(root)}:{n}: {target}: no such file")
                faults += 1
                continue
            if anchor:
                if dest not in cache:
                    cache[dest] = anchors(dest)
                if anchor not in cache[dest]:
                    print(f"{page.relative_to(root)}:{n}: {target}: no such heading")
                    faults += 1
print(f"{len(pages)} pages checked, {faults} faults")
sys.exit(1 if faults else 0)
