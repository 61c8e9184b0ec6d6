"""The part of a Markdown page under one heading, for the tests that run the documentation's examples
as written. Lines inside fenced code blocks (`#include`, shell comments) are never taken for headings."""
import re


def headings(text):
    """(offset, level, title) of every heading outside code blocks."""
    found, fenced, offset = [], False, 0
    for line in text.splitlines(keepends=True):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            match = re.match(r"(#+) (.*)", line)
            if match:
                found.append((offset, len(match[1]), match[2].strip()))
        offset += len(line)
    return found


def section(path, title):
    """The text from the heading that starts with title (at any level) to the next heading of the same
    or a higher level. Missing, it raises: a test whose example has moved must fail, not pass empty."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    marks = headings(text)
    for i, (start, level, heading) in enumerate(marks):
        if heading.startswith(title):
            end = next((offset for offset, other, _ in marks[i + 1:] if other <= level), len(text))
            return text[start:end]
    raise LookupError(f"{path}: no heading '{title}'")
