"""Every link between the README, docs/ and the checkout's files leads somewhere: the file exists and,
for a link to a heading (page.md#heading), the page has that heading as GitHub names its anchors.

Usage: docs_links_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys

from markdown_section import headings

LINK = re.compile(r"\]\(([^)\s]+)\)")


def anchor(title):
    """GitHub's anchor of a heading: lower case, punctuation but hyphens dropped, spaces made hyphens."""
    return re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")


def outside_code(text):
    """The text without its fenced blocks and inline code, where brackets are not links."""
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    return re.sub(r"`[^`\n]*`", "", text)


def main():
    root = sys.argv[1]
    pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    broken = []
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for target in LINK.findall(outside_code(text)):
            if re.match(r"[a-z]+:", target):
                continue  # a web address
            path, _, fragment = target.partition("#")
            full = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(full):
                broken.append(f"{os.path.relpath(page, root)}: {target}: no such file")
            elif fragment:
                with open(full, encoding="utf-8") as f:
                    anchors = {anchor(title) for _, _, title in headings(f.read())}
                if fragment not in anchors:
                    broken.append(f"{os.path.relpath(page, root)}: {target}: no such heading")
    print("\n".join(broken) or f"the links of {len(pages)} pages lead somewhere")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
