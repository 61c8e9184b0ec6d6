"""A C example of the documentation is a file of examples/, byte for byte, so the compiled and tested file
is the one readers copy: the first ```c block under HEADING of PAGE.md.

Usage: docs_example_test.py PAGE.md EXAMPLE.c HEADING
"""
import sys

from markdown_section import section


def main():
    page, example_path, heading = sys.argv[1:4]
    text = section(page, heading)
    with open(example_path, encoding="utf-8") as f:
        example = f.read()
    start = text.find("```c\n")
    end = text.find("```\n", start + 5)
    if start < 0 or end < 0:
        print(f"{page}: no ```c block under '{heading}'", file=sys.stderr)
        return 1
    if text[start + 5:end] != example:
        print(f"{page}: the C block under '{heading}' differs from {example_path}", file=sys.stderr)
        return 1
    print("the example matches", example_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
