"""The Python examples of the README's tour and of docs/python.md, and the page's `python -m lamivex info`
(the program itself), run as written from the top of the checkout and print what the pages show."""
import os
import re
import subprocess
import sys

import pytest
from markdown_section import section

ROOT = os.environ["LAMIVEX_SOURCE_DIR"]
# (page, heading): each holds a ```python block followed by the block of what it prints.
EXAMPLES = [("README.md", "Five minutes"), ("README.md", "CMYK and 16-bit documents"), ("docs/python.md", "Python")]
DOCUMENT = '"out/sample.psd"'  # what ./run.sh writes; the tests give this build's sample instead


def run(args, sample, cwd=ROOT):
    """Runs from the checkout as the pages do. For the checkout's own build/ the package must find the
    library there by itself; another build directory (such as the sanitizer build) names its own."""
    env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"))
    if os.path.realpath(sample) == os.path.realpath(os.path.join(ROOT, "build", "samples", "sample.psd")):
        del env["LAMIVEX_LIBRARY"]  # and python -m lamivex finds build/bin/lamivex by itself
    else:
        env["LAMIVEX_PROGRAM"] = os.environ["LAMIVEX_CLI"]
    return subprocess.run(args, capture_output=True, text=True, cwd=cwd, env=env)


@pytest.mark.parametrize("page, heading", EXAMPLES)
def test_examples(page, heading, sample, tmp_path):
    examples = re.findall(r"```python\n(.*?)```\n.*?```\n(.*?)```", section(os.path.join(ROOT, page), heading), re.S)
    assert examples
    (tmp_path / "out").mkdir()  # where an example saves a picture, as beside ./run.sh's out/sample.psd
    for n, (code, output) in enumerate(examples):
        if DOCUMENT not in code:  # the sample's other forms, written as the page's shell block writes them
            for form, name in (("--cmyk", "cmyk.psd"), ("--16", "deep.psd")):
                if not (tmp_path / "out" / name).exists():
                    subprocess.run([os.environ["LAMIVEX_SAMPLE_PROGRAM"], form, str(tmp_path / "out" / name)],
                                   check=True)
        script = tmp_path / f"example{n}.py"
        script.write_text(code.replace(DOCUMENT, repr(sample)))
        result = run([sys.executable, str(script)], sample, cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        assert result.stdout == output, f"example {n} of {page}"


def test_info(sample):
    [block] = re.findall(r"```\n(\$ .*?)```", section(os.path.join(ROOT, "docs/python.md"), "Python"), re.S)
    command, output = block.split("\n", 1)
    assert command == "$ PYTHONPATH=python /usr/bin/python3 -m lamivex info out/sample.psd"
    result = run([sys.executable, "-m", "lamivex", "info", sample], sample)
    assert result.returncode == 0, result.stderr
    assert result.stdout == output.replace("out/sample.psd", sample)


def test_the_compat_example_prints_what_psd_tools_prints(sample, tmp_path):
    """The README's claim: the psd-tools script with its import changed prints what psd-tools prints."""
    examples = re.findall(r"```python\n(.*?)```\n.*?```\n(.*?)```", section(os.path.join(ROOT, "README.md"),
                                                                           "Five minutes"), re.S)
    [(code, output)] = [example for example in examples if "lamivex.compat" in example[0]]
    code = code.replace("from lamivex.compat import PSDImage", "from psd_tools import PSDImage")
    script = tmp_path / "psd_tools_example.py"
    script.write_text(code.replace(DOCUMENT, repr(sample)))
    (tmp_path / "out").mkdir()
    result = subprocess.run([sys.executable, "-W", "ignore", str(script)], capture_output=True, text=True,
                            cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == output
