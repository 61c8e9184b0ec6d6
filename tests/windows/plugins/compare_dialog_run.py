"""Compares Mollivo run through its real dialog under Wine with the Linux build driven by the same
actions (the repeat count 3 typed after two backspaces, then Enter).

Usage: compare_dialog_run.py OUT_DIR LAMIVEX MOLLIVO_PGS CLASS_ID

OUT_DIR holds what plugin_dialog_tests wrote: mollivo-dialog.bgra (the 37 x 23 test picture after Run,
top-down BGRA) and mollivo-dialog-captions.txt (the captions the dialog received, one a line). The
Linux build's lamivex applies its Mollivo.pgs to the same picture with the same actions. The pixels
must be equal byte for byte and the captions equal in order. Exit status 0 when they are.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

from compare_umbrino import bgra_to_image, image_to_bgra, picture

ACTIONS = ["backspace povt 2", "type povt 3", "enter"]


def main():
    out_dir, lamivex, module, clsid = sys.argv[1:5]
    wine = open(os.path.join(out_dir, "mollivo-dialog.bgra"), "rb").read()
    with open(os.path.join(out_dir, "mollivo-dialog-captions.txt"), encoding="utf-8") as f:
        wine_captions = [line.rstrip("\r\n") for line in f]
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, LAMIVEX_REGISTRY=os.path.join(work, "registry"))
        source, result = os.path.join(work, "in.png"), os.path.join(work, "out.png")
        bgra_to_image(picture()).save(source)
        subprocess.run([lamivex, "register", module], env=env, check=True, stdout=subprocess.DEVNULL)
        command = [lamivex, "apply", "--clsid", clsid, source, result, "--show-captions"]
        for action in ACTIONS:
            command += ["--do", action]
        shown = subprocess.run(command, env=env, check=True, stdout=subprocess.PIPE, text=True).stdout
        linux = image_to_bgra(Image.open(result))
    linux_captions = [line[len("caption: "):] for line in shown.splitlines() if line.startswith("caption: ")]

    failures = []
    differing = sum(1 for i in range(0, len(linux), 4) if linux[i:i + 4] != wine[i:i + 4])
    print(f"Mollivo through its dialog: {differing} of {len(linux) // 4} pixels differ between Linux and Wine")
    if differing or len(linux) != len(wine):
        failures.append("the pixels differ")
    if linux == picture():
        failures.append("the Linux run left the picture unchanged")
    print(f"captions under Wine: {wine_captions}")
    if wine_captions != linux_captions:
        failures.append(f"the captions differ: Linux shows {linux_captions}")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
