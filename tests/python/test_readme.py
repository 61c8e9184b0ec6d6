"""The README's Python example runs as written and prints what the README shows."""
import os
import re
import subprocess
import sys


def test_readme_example(sample, tmp_path):
    root = os.environ["LAMIVEX_SOURCE_DIR"]
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        section = f.read().split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    code, output = re.findall(r"```(?:python)?\n(.*?)```", section, re.S)[:2]
    assert len(code.strip().splitlines()) == 5
    env = {key: value for key, value in os.environ.items() if key != "LAMIVEX_LIBRARY"}
    env["PYTHONPATH"] = "python"
    cwd = root
    if os.path.realpath(sample) != os.path.realpath(os.path.join(root, "build", "samples", "sample.psd")):
        # Another build directory (such as the sanitizer build): its sample and library.
        code = code.replace('"build/samples/sample.psd"', repr(sample))
        env["LAMIVEX_LIBRARY"] = os.environ["LAMIVEX_LIBRARY"]
    script = tmp_path / "example.py"
    script.write_text(code)
    run = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, cwd=cwd, env=env)
    assert run.returncode == 0, run.stderr
    assert run.stdout == output
