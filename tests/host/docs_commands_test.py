"""A shell example of the documentation runs as written and prints what the page shows: the sample copied
to out/sample.psd as ./run.sh writes it, then every line of the first ```sh block under HEADING in
order (each with stderr and stdout in one stream, as a terminal shows them), compared with the block
that follows it. Lines that run the program must end with STATUS, the others with 0.

Usage: docs_commands_test.py PAGE.md HEADING LAMIVEX SAMPLE.psd WORKDIR [STATUS]
"""
import os
import re
import shutil
import subprocess
import sys

from markdown_section import section

PROGRAM = "build/bin/lamivex"


def main():
    page, heading = sys.argv[1:3]
    lamivex, sample, work = (os.path.abspath(arg) for arg in sys.argv[3:6])
    status = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    found = re.search(r"```sh\n(.*?)```\n.*?```\n(.*?)```\n", section(page, heading), re.S)
    if not found:
        print(f"{page}: no shell block followed by its output under '{heading}'", file=sys.stderr)
        return 1
    lines, expected = found[1].splitlines(), found[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "build", "bin"))
    os.makedirs(os.path.join(work, "out"))
    os.symlink(lamivex, os.path.join(work, PROGRAM))
    if os.environ.get("LAMIVEX_SAMPLE_PROGRAM"):  # for pages that write the sample's other forms
        os.symlink(os.environ["LAMIVEX_SAMPLE_PROGRAM"], os.path.join(work, "build", "bin", "lamivex-sample"))
    shutil.copy(sample, os.path.join(work, "out", "sample.psd"))
    printed = ""
    for line in lines:
        result = subprocess.run(["bash", "-c", line], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        want = status if line.startswith(PROGRAM + " ") else 0
        if result.returncode != want:
            print(f"status {result.returncode}, not {want}: {line}\n{result.stdout}", file=sys.stderr)
            return 1
        printed += result.stdout
    if printed != expected:
        print(f"{page} shows:\n" + expected + "\nThe commands printed:\n" + printed, file=sys.stderr)
        return 1
    print(f"{len(lines)} lines ran and printed what {page} shows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
