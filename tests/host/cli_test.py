"""The lamivex program as a user meets it: help, exit statuses, failure lines, the layer tree, names,
file names, the manifest, cropping, layer selection, masks, several documents, progress output, and
that failures leave no partial output behind.

Usage: cli_test.py LAMIVEX SAMPLE.psd WORKDIR [unittest options]
"""
import json
import os
import pty
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tiny_psd  # noqa: E402

LAMIVEX = SAMPLE = WORK = None

SAMPLE_IMAGES = ["layer-000-Background.png", "layer-001-Hills.png", "layer-002-Дерево.png", "layer-003-Sun.png",
                 "layer-004-Hidden_note.png", "merged.png"]
SAMPLE_FILES = sorted(SAMPLE_IMAGES + ["manifest.json"])
FAILURE_LINE = re.compile(r"^(?P<file>.+?): (?P<what>.+) \(code (?P<code>\d+)\)$")


def interruptible():
    """For Popen: the program gets SIGINT's default action, whatever this test was started with (a
    shell starts background commands ignoring it, and a program keeps ignoring what it was given
    ignored)."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def lamivex(*args, **kwargs):
    return subprocess.run([LAMIVEX, *args], capture_output=True, text=True, **kwargs)


def png(path):
    """(width, height, mode) of a PNG file."""
    with Image.open(path) as image:
        return image.size + (image.mode,)


def rgba(path):
    """The pixels of a PNG file as rows of RGBA tuples."""
    with Image.open(path) as image:
        converted = image.convert("RGBA")
        width, height = converted.size
        data = list(converted.getdata())
    return [data[y * width:(y + 1) * width] for y in range(height)]


def manifest(out):
    with open(os.path.join(out, "manifest.json"), encoding="utf-8") as f:
        return json.load(f)


def write_document(name, data):
    path = work_path(name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def opaque_layer(rect, name=b"", value=9, **kwargs):
    """A layer of rect filled with one value in red, green and blue."""
    w, h = rect[2] - rect[0], rect[3] - rect[1]
    plane = tiny_psd.raw_channel(tiny_psd.flat(max(w, 0), max(h, 0), value))
    return tiny_psd.Layer(rect, name, [(c, plane) for c in (0, 1, 2)], **kwargs)


def tree_document():
    """Bottom first: "Sky"; group "Scene" (pass-through, mask) holding "Hill" (mask) and the hidden group
    "Trees", which holds "Oak" and the text layer "Pine"; "Note" on top. Layer indexes without the end
    markers: Sky 0, Hill 1, Oak 2, Pine 3, Trees 4, Scene 5, Note 6."""
    w, h = 12, 8
    hill_mask = tiny_psd.ramp(6, 4, 40)
    scene_mask = tiny_psd.flat(4, 2, 200)
    hill = opaque_layer((0, 4, 12, 8), b"Hill", 60, mask=((3, 3, 9, 7), 255, 0))
    hill.channels.append((-2, tiny_psd.raw_channel(hill_mask)))
    trees = tiny_psd.group("Trees", [opaque_layer((1, 1, 5, 7), b"Oak", 90),
                                     opaque_layer((6, 1, 9, 7), b"Pine", 120,
                                                  blocks=[tiny_psd.info_block(b"TySh", b"\0" * 8)])],
                           hidden=True, closed=True, blend=b"norm")
    scene = tiny_psd.group("Scene", [hill, *trees], mask=((-2, 0, 2, 2), 0, 2),
                           channels=[(-2, tiny_psd.raw_channel(scene_mask))])
    layers = [opaque_layer((0, 0, w, h), b"Sky", 30), *scene, opaque_layer((2, 2, 4, 3), b"Note", 250)]
    return tiny_psd.document(w, h, layers, [tiny_psd.flat(w, h, 7)] * 3), hill_mask, scene_mask


def work_path(*parts):
    return os.path.join(WORK, *parts)


def patched_sample(name, offset, value):
    """The sample with the big-endian 16- or 32-bit header field at offset replaced."""
    with open(SAMPLE, "rb") as sample:
        data = bytearray(sample.read())
    size = 2 if offset in (4, 12, 22, 24) else 4
    data[offset:offset + size] = value.to_bytes(size, "big")
    path = work_path(name)
    with open(path, "wb") as out:
        out.write(data)
    return path


class Help(unittest.TestCase):
    def test_every_help_exits_zero_and_documents_exit_statuses(self):
        for args in (["--help"], ["info", "--help"], ["extract", "--help"], ["extract", "-h"], ["help", "info"]):
            result = lamivex(*args)
            self.assertEqual(result.returncode, 0, args)
            self.assertIn("Usage: lamivex", result.stdout, args)
            self.assertIn("Exit status", result.stdout, args)
            self.assertEqual(result.stderr, "", args)

    def test_version_names_the_library_version(self):
        result = lamivex("--version")
        self.assertEqual(result.returncode, 0)
        self.assertIn("library version 103", result.stdout)


class UsageErrors(unittest.TestCase):
    def test_bad_command_lines_exit_2_with_one_line(self):
        cases = [
            ([], None),
            (["frobnicate"], "unknown command 'frobnicate'"),
            (["info"], "no document given"),
            (["info", "--jsn", SAMPLE], "unknown option '--jsn'"),
            (["extract", SAMPLE, "--crop", "all"], "--crop takes none, canvas or visible, not 'all'"),
            (["extract", SAMPLE, "--layers", "2-1"], "--layers: the range '2-1' runs backwards"),
            (["extract", SAMPLE, "-o"], "option '--output' needs a value"),
            (["extract", SAMPLE, "--compression", "smallest"],
             "--compression takes fast, default or best, not 'smallest'"),
            (["extract", SAMPLE, "--jobs", "0"], "--jobs takes a number from 1 to 256, not '0'"),
            (["extract", SAMPLE, "-j", "257"], "--jobs takes a number from 1 to 256, not '257'"),
            (["extract", SAMPLE, "--jobs=two"], "--jobs takes a number from 1 to 256, not 'two'"),
            (["extract", "."], "a folder needs -o DIR"),
            (["extract", SAMPLE, "--depth", "12"], "--depth takes 8 or 16, not '12'"),
            (["extract", SAMPLE, "--color", "linear"], "--color takes stored or managed, not 'linear'"),
            (["extract", SAMPLE, "--max-pixels", "0"], "--max-pixels takes a whole number of pixels from 1, not '0'"),
            (["info", SAMPLE, "--max-pixels", "1e6"], "--max-pixels takes a whole number of pixels from 1, not '1e6'"),
            (["composite", SAMPLE, "--max-pixels", "-5"],
             "--max-pixels takes a whole number of pixels from 1, not '-5'"),
        ]
        for args, message in cases:
            result = lamivex(*args, cwd=WORK)
            self.assertEqual(result.returncode, 2, args)
            self.assertEqual(result.stdout, "", args)
            if message:
                self.assertEqual(len(result.stderr.splitlines()), 1, args)
                self.assertIn(message, result.stderr, args)

    def test_a_layer_the_document_lacks_is_refused_before_anything_is_written(self):
        out = work_path("no-such-layer")
        cases = [(["--layers", "merged,2,9"], "no layer 9 (the document has 5 layers)"),
                 (["--layer", "Sun", "--layer", "5"], "no layer 5 (the document has 5 layers)"),
                 (["--layer", "Tree"], 'no layer named "Tree"')]  # its name is "Дерево"
        for args, message in cases:
            result = lamivex("extract", SAMPLE, "-o", out, *args)
            self.assertEqual(result.returncode, 2, args)
            self.assertEqual(result.stderr, f"{SAMPLE}: {message}\n")
            self.assertFalse(os.path.exists(out))
        # With several documents, one that lacks the layer stops them all before anything is written.
        other = write_document("other.psd", tree_document()[0])
        result = lamivex("extract", other, SAMPLE, "-o", out, "--layer", "Hill")
        self.assertEqual((result.returncode, result.stderr), (2, f'{SAMPLE}: no layer named "Hill"\n'))
        self.assertFalse(os.path.exists(out))


class OpenFailures(unittest.TestCase):
    """Each failure is one line 'FILE: words (code N)', exit status 1, and extract creates nothing."""

    def cases(self):
        os.makedirs(work_path("a-directory.psd"), exist_ok=True)
        empty = write_document("empty.psd", b"")
        text = write_document("text.psd", b"This is not a picture.\n" * 10)
        noise = write_document("noise.psd", bytes(random.Random(3).randrange(1, 256) for _ in range(600)))
        picture = work_path("picture.psd")
        Image.new("RGB", (3, 2)).save(picture, format="PNG")
        w, h = 4, 3
        zipped = opaque_layer((0, 0, w, h), b"Zipped")
        zipped.channels[1] = (1, b"\0\5" + bytes(8))  # compression 5: no such method
        zip_layer = write_document("zip.psd", tiny_psd.document(w, h, [opaque_layer((0, 0, 1, 1), b"A"), zipped],
                                                                [tiny_psd.flat(w, h, 1)] * 3))
        return [
            (work_path("missing.psd"), 100, "cannot open the file: no such file"),
            (work_path("a-directory.psd"), 100, "cannot open the file: it is a directory"),
            (empty, 312, "not a PSD file: it is empty"),
            (text, 312, "not a PSD file: it looks like text"),
            (noise, 312, "not a PSD file"),
            (picture, 312, "not a PSD file: it looks like a PNG image"),
            (patched_sample("version3.psd", 4, 3), 305, "unknown PSD version 3"),
            (patched_sample("channels57.psd", 12, 57), 305, "the merged image has 57 channels: at most 56 are read"),
            (patched_sample("wide.psd", 18, 30002), 306, "the image is 30002 x 120 pixels: at most 30001 a side"),
            (patched_sample("depth12.psd", 22, 12), 308, "12 bits per channel: 1, 8, 16 and 32 are read"),
            (patched_sample("mode6.psd", 24, 6), 307, "colour mode 6: no such mode"),
            (zip_layer, 314, 'layer 1 "Zipped" has a channel of unknown compression 5'),
        ]

    def test_failure_lines_and_status(self):
        for path, code, words in self.cases():
            # extract takes a folder as a folder of documents (see Batch).
            for command in ("info",) if os.path.isdir(path) else ("info", "extract"):
                out = work_path("out-" + os.path.basename(path))
                args = [command, path] + (["-o", out] if command == "extract" else [])
                result = lamivex(*args)
                self.assertEqual(result.returncode, 1, args)
                self.assertEqual(result.stdout, "", args)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, args)
                match = FAILURE_LINE.match(lines[0])
                self.assertIsNotNone(match, lines[0])
                self.assertEqual(match["file"], path)
                self.assertEqual(int(match["code"]), code, lines[0])
                self.assertTrue(match["what"].startswith(words), lines[0])
                self.assertFalse(os.path.exists(out), f"{args} created {out}")

    def test_an_unwritable_output_exits_3(self):
        result = lamivex("extract", SAMPLE, "-o", "/dev/null/sub")
        self.assertEqual(result.returncode, 3)
        self.assertTrue(result.stderr.startswith("/dev/null/sub: cannot create the output directory: "))


class Extract(unittest.TestCase):
    def extract(self, name, *args):
        out = work_path(name)
        shutil.rmtree(out, ignore_errors=True)
        result = lamivex("extract", SAMPLE, "-o", out, *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")  # not a terminal: nothing but errors
        self.assertEqual(result.stdout, "")
        return out

    def sizes(self, out):
        return {f: png(os.path.join(out, f))[:2] for f in sorted(os.listdir(out)) if f.endswith(".png")}

    def test_file_names_and_sizes_for_each_crop(self):
        none = self.sizes(self.extract("crop-none"))
        canvas = self.sizes(self.extract("crop-canvas", "--crop", "canvas"))
        visible = self.sizes(self.extract("crop-visible", "--crop", "visible"))
        for out in ("crop-none", "crop-canvas", "crop-visible"):
            self.assertEqual(sorted(os.listdir(work_path(out))), SAMPLE_FILES)  # and no temporary files left over
        self.assertEqual(none["layer-003-Sun.png"], (80, 80))  # 108..188 x -32..48
        self.assertEqual(canvas["layer-003-Sun.png"], (52, 48))  # cut to 160 x 120
        self.assertEqual(none["layer-002-Дерево.png"], canvas["layer-002-Дерево.png"])
        self.assertEqual(none["merged.png"], (160, 120))
        tree_w, tree_h = visible["layer-002-Дерево.png"]
        self.assertLess(tree_w, 34)  # the transparent margin around the tree is trimmed
        self.assertLess(tree_h, 60)
        self.assertEqual(visible["layer-000-Background.png"], (160, 120))  # opaque: nothing to trim
        umask = os.umask(0)
        os.umask(umask)
        for name in SAMPLE_FILES:
            path = os.path.join(work_path("crop-none"), name)
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o666 & ~umask, name)  # like any new file
            if name == "manifest.json":
                continue
            # Opaque images (the background, the merged image) are stored without alpha.
            opaque = name in ("layer-000-Background.png", "merged.png")
            self.assertEqual(png(path)[2], "RGB" if opaque else "RGBA", name)

    def test_layer_selection(self):
        cases = [
            (["--layers", "merged,2-3"], ["layer-002-Дерево.png", "layer-003-Sun.png", "merged.png"]),
            (["--layers", "0,4"], ["layer-000-Background.png", "layer-004-Hidden_note.png"]),
            (["--layer", "Дерево", "--layer", "4"], ["layer-002-Дерево.png", "layer-004-Hidden_note.png"]),
            (["--layer", "Sun", "--layers", "merged"], ["layer-003-Sun.png", "merged.png"]),
            (["--layers", "merged"], ["merged.png"]),
        ]
        for i, (args, files) in enumerate(cases):
            out = self.extract(f"selection-{i}", *args)
            self.assertEqual(sorted(os.listdir(out)), sorted(files + ["manifest.json"]), args)
            self.assertEqual(sorted(f["file"] for f in manifest(out)["files"]), files, args)

    def test_default_output_directory_is_the_document_name(self):
        scratch = work_path("default-dir")
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        result = lamivex("extract", SAMPLE, "--quiet", cwd=scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(scratch, "sample"))), SAMPLE_FILES)

    def test_existing_files_are_replaced(self):
        out = work_path("replace")
        os.makedirs(out, exist_ok=True)
        with open(os.path.join(out, "merged.png"), "w") as stale:
            stale.write("stale")
        result = lamivex("extract", SAMPLE, "-o", out, "--layers", "merged")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(png(os.path.join(out, "merged.png"))[:2], (160, 120))
        self.assertEqual(sorted(os.listdir(out)), ["manifest.json", "merged.png"])


    def test_compression_settings_store_the_same_pixels(self):
        def contents(out):
            result = {}
            for name in SAMPLE_IMAGES:
                with Image.open(os.path.join(out, name)) as image:
                    result[name] = (image.mode, image.size, image.convert("RGBA").tobytes())
            return result

        def total_bytes(out):
            return sum(os.path.getsize(os.path.join(out, name)) for name in os.listdir(out))

        default = self.extract("compression-default")
        fast, best = (self.extract("compression-" + c, "--compression", c) for c in ("fast", "best"))
        self.assertEqual(contents(fast), contents(default))
        self.assertEqual(contents(best), contents(default))
        self.assertLess(total_bytes(best), total_bytes(fast))


def png_header(path):
    """(bit depth, colour type) of a PNG file, from its IHDR chunk."""
    with open(path, "rb") as f:
        head = f.read(26)
    return head[24], head[25]


class DepthColourAndBudget(unittest.TestCase):
    def grey16(self):
        grey = bytes(range(0, 8)) * 1  # 2 x 2 pixels of 16 bits, big-endian
        layer = tiny_psd.Layer((0, 0, 2, 2), b"Grey", [(0, tiny_psd.raw_channel(grey))])
        return write_document("grey16.psd", tiny_psd.document(2, 2, [layer], [grey], depth=16, color_mode=1))

    def test_depth_16_writes_16_bit_files_for_deep_documents_only(self):
        cases = [(self.grey16(), [], 8), (self.grey16(), ["--depth", "16"], 16), (SAMPLE, ["--depth", "16"], 8)]
        for path, args, bits in cases:
            with self.subTest(path=path, args=args):
                out = fresh("depth")
                result = lamivex("extract", path, "-o", out, "--layers", "merged,0", *args)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                for name in ("merged.png", next(f for f in os.listdir(out) if f.startswith("layer-000"))):
                    self.assertEqual(png_header(os.path.join(out, name))[0], bits, name)

    def test_colour_managed_extraction_runs_on_every_mode(self):
        out = fresh("managed")
        result = lamivex("extract", self.grey16(), "-o", out, "--color", "managed", "--depth", "16")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(manifest(out)["complete"])

    def test_pixel_budget_refuses_before_reading(self):
        for command in (["info"], ["composite", "-o", work_path("budget.png")], ["extract", "-o", fresh("budget")]):
            with self.subTest(command=command[0]):
                result = lamivex(command[0], SAMPLE, *command[1:], "--max-pixels", str(160 * 120 - 1))
                self.assertEqual(result.returncode, 1)
                self.assertIn("(code 315)", result.stderr)
                self.assertEqual(lamivex(command[0], SAMPLE, *command[1:], "--max-pixels", str(160 * 120)).returncode,
                                 0)


class WriteFailure(unittest.TestCase):
    def test_a_file_that_cannot_be_written_is_reported_and_the_others_are_written(self):
        out = work_path("write-failure")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(os.path.join(out, "layer-002-Дерево.png", "in-the-way"))  # the rename cannot replace it
        result = lamivex("extract", SAMPLE, "-o", out)
        self.assertEqual(result.returncode, 3)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith(os.path.join(out, "layer-002-Дерево.png") + ": cannot write the PNG file: "),
                        lines[0])
        self.assertEqual(sorted(os.listdir(out)), SAMPLE_FILES)  # the others written, no temporary file left
        self.assertTrue(os.path.isdir(os.path.join(out, "layer-002-Дерево.png")))
        # The manifest lists what was written, and only that.
        self.assertEqual(sorted(f["file"] for f in manifest(out)["files"]),
                         [f for f in SAMPLE_IMAGES if f != "layer-002-Дерево.png"])

    def test_a_manifest_that_cannot_be_written_is_reported(self):
        out = work_path("manifest-failure")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(os.path.join(out, "manifest.json", "in-the-way"))
        result = lamivex("extract", SAMPLE, "-o", out)
        self.assertEqual(result.returncode, 3)
        self.assertTrue(result.stderr.startswith(os.path.join(out, "manifest.json") + ": cannot write the manifest: "),
                        result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1)
        self.assertEqual(sorted(os.listdir(out)), SAMPLE_FILES)  # the images are written all the same


class Names(unittest.TestCase):
    def test_names_in_every_script_in_info_json_and_file_names(self):
        w, h = 6, 4
        names = [
            (b"Fon", "Фон"),                       # Cyrillic in the Unicode name block
            (b"bg", "背景"),                        # CJK
            (b"?", "🎨 Paint 👩‍🎨"),                 # emoji beyond the basic plane, with a joiner
            ("Grün".encode(), None),              # UTF-8 in the stored name, as some writers keep it
            (b"\x8araign\x8ee", None),              # Mac Roman in the stored name, as Photoshop keeps it
            (b"x" * 20, "Long " * 20),             # never cut at 67 characters
        ]
        layers = [opaque_layer((0, 0, w, h), pascal, blocks=[tiny_psd.unicode_name(u)] if u else [])
                  for pascal, u in names]
        path = write_document("names.psd", tiny_psd.document(w, h, layers, [tiny_psd.flat(w, h, 1)] * 3))
        expected = ["Фон", "背景", "🎨 Paint 👩‍🎨", "Grün", "äraignée", ("Long " * 20)]
        info = json.loads(lamivex("info", "--json", path).stdout)
        self.assertEqual([layer["name"] for layer in info["layers"]], expected)
        table = lamivex("info", path).stdout
        for name in expected:
            self.assertIn(name, table)
        out = work_path("names")
        shutil.rmtree(out, ignore_errors=True)
        self.assertEqual(lamivex("extract", path, "-o", out).returncode, 0)
        self.assertEqual(sorted(os.listdir(out)), [
            "layer-000-Фон.png", "layer-001-背景.png", "layer-002-🎨_Paint_👩‍🎨.png", "layer-003-Grün.png",
            "layer-004-äraignée.png", "layer-005-" + "_".join(["Long"] * 8) + ".png", "manifest.json", "merged.png"])
        self.assertEqual([f["name"] for f in manifest(out)["files"][1:]], expected)  # the full names

    def test_unsafe_names_make_safe_unique_file_names(self):
        w, h = 4, 3
        unsafe = ["a/../b", "..", "CON", "nul.txt", "x. . ", "<tab>\there|?*", "\u202egnp.exe", "\x1b[2J", "same",
                  "same"]
        layers = [opaque_layer((0, 0, w, h), b"n", blocks=[tiny_psd.unicode_name(n)]) for n in unsafe]
        path = write_document("unsafe.psd", tiny_psd.document(w, h, layers, [tiny_psd.flat(w, h, 1)] * 3))
        out = work_path("unsafe")
        shutil.rmtree(out, ignore_errors=True)
        self.assertEqual(lamivex("extract", path, "-o", out, "--layers", "0-9").returncode, 0)
        self.assertEqual(sorted(os.listdir(out)), [
            "layer-000-a_.._b.png", "layer-001.png", "layer-002-CON_.png", "layer-003-nul_.txt.png",
            "layer-004-x.png", "layer-005-tab_here.png", "layer-006-gnp.exe.png", "layer-007-2J.png",
            "layer-008-same.png", "layer-009-same.png", "manifest.json"])
        # The table shows control characters escaped, so a name cannot clear the screen.
        table = lamivex("info", path).stdout
        self.assertIn("\\x1b[2J", table)
        self.assertNotIn("\x1b", table)
        self.assertIn("<tab>\\x09here|?*", table)

    def test_the_sample(self):
        sample = json.loads(lamivex("info", "--json", SAMPLE).stdout)
        self.assertEqual(sample["layers"][2]["name"], "Дерево")  # its stored name is "Tree"
        self.assertEqual((sample["layers"][4]["visible"], sample["layers"][4]["opacity"]), (False, 128))


class Tree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        data, cls.hill_mask, cls.scene_mask = tree_document()
        cls.path = write_document("tree.psd", data)

    def test_table(self):
        result = lamivex("info", self.path)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        rows = result.stdout.split("\n\n")[1].splitlines()
        self.assertEqual(rows[0].split(), ["Index", "Left", "Top", "Right", "Bottom", "Visible", "Opacity", "Blend",
                                           "Clip", "Flags", "Mask", "Group", "Kind", "Name"])
        # Top-most first, a group's layers right after it, indented by depth.
        expected = [(6, "yes", "norm", "none", "pixel", "Note"),
                    (5, "yes", "pass", "off", "group", "Scene"),
                    (4, "no", "norm", "none", "group", "  Trees"),
                    (3, "(yes)", "norm", "none", "type", "    Pine"),
                    (2, "(yes)", "norm", "none", "pixel", "    Oak"),
                    (1, "yes", "norm", "on", "pixel", "  Hill"),
                    (0, "yes", "norm", "none", "pixel", "Sky")]
        name_column = rows[0].index("Name")
        for row, (index, visible, blend, mask, kind, name) in zip(rows[1:], expected):
            fields = row.split()
            self.assertEqual((int(fields[0]), fields[5], fields[7], fields[10], fields[12]),
                             (index, visible, blend, mask, kind), row)
            self.assertEqual(row[name_column:], name)
        self.assertIn("Layers: 7\n", result.stdout)
        self.assertIn("Merged: stored\n", result.stdout)
        self.assertTrue(result.stdout.endswith("\n(yes): visible itself, hidden by a group above it\n"))

    def test_deep_nesting_is_indented_at_most_32_levels(self):
        layers = [opaque_layer((0, 0, 2, 2), b"Deep")]
        for level in range(40):
            layers = tiny_psd.group(f"G{level}", layers)
        path = write_document("deep.psd", tiny_psd.document(2, 2, layers, [tiny_psd.flat(2, 2, 1)] * 3))
        rows = lamivex("info", path).stdout.split("\n\n")[1].splitlines()
        name_column = rows[0].index("Name")
        self.assertEqual(rows[-1][name_column:], " " * 64 + "Deep")
        self.assertEqual(rows[2][name_column:], "  G38")
        self.assertEqual(json.loads(lamivex("info", "--json", path).stdout)["layers"][0]["depth"], 40)

    def test_mode_and_depth_of_every_kind_of_document(self):
        cases = [  # mode, depth, merged planes, the table's line
            (3, 8, [tiny_psd.flat(2, 2, 9)] * 3, "Mode:   RGB, 8 bits a channel"),
            (4, 8, [tiny_psd.flat(2, 2, 9)] * 4, "Mode:   CMYK, 8 bits a channel"),
            (1, 16, [tiny_psd.flat(2, 2 * 2, 9)], "Mode:   greyscale, 16 bits a channel"),
            (9, 32, [tiny_psd.flat(2, 2 * 4, 0)] * 3, "Mode:   Lab, 32 bits a channel"),
        ]
        for mode, depth, planes, line in cases:
            with self.subTest(line):
                path = write_document("mode.psd", tiny_psd.document(2, 2, [], planes, depth=depth, color_mode=mode))
                self.assertIn(line + "\n", lamivex("info", path).stdout)
                info = json.loads(lamivex("info", "--json", path).stdout)
                self.assertEqual((info["version"], info["colorMode"], info["bitsPerChannel"]), (1, mode, depth))

    def test_json(self):
        info = json.loads(lamivex("info", "--json", self.path).stdout)
        self.assertEqual((info["layerCount"], info["recordCount"], info["children"]), (7, 9, [0, 5, 6]))
        by_name = {layer["name"]: layer for layer in info["layers"]}
        self.assertEqual([layer["index"] for layer in info["layers"]], list(range(7)))
        expected = {  # parent, depth, children, kind, visible, effectiveVisible
            "Sky": (None, 0, [], "pixel", True, True),
            "Hill": (5, 1, [], "pixel", True, True),
            "Oak": (4, 2, [], "pixel", True, False),
            "Pine": (4, 2, [], "type", True, False),
            "Trees": (5, 1, [2, 3], "group", False, False),
            "Scene": (None, 0, [1, 4], "group", True, True),
            "Note": (None, 0, [], "pixel", True, True),
        }
        for name, want in expected.items():
            layer = by_name[name]
            self.assertEqual((layer["parent"], layer["depth"], layer["children"], layer["kind"], layer["visible"],
                              layer["effectiveVisible"]), want, name)
        self.assertEqual((by_name["Scene"]["blendMode"], by_name["Scene"]["groupOpen"]), ("pass", True))
        self.assertEqual((by_name["Trees"]["blendMode"], by_name["Trees"]["groupOpen"]), ("norm", False))
        self.assertEqual(by_name["Hill"]["mask"], {"enabled": True, "bounds": {"left": 3, "top": 3, "right": 9, "bottom": 7},
                                                   "defaultColor": 255, "flags": 0, "density": 255, "feather": None})
        self.assertEqual((by_name["Hill"]["maskEnabled"], by_name["Scene"]["maskEnabled"]), (True, False))
        self.assertEqual(by_name["Scene"]["mask"]["enabled"], False)
        self.assertEqual((by_name["Sky"]["mask"], by_name["Sky"]["maskEnabled"]), (None, False))
        self.assertEqual([layer["record"] for layer in info["layers"]], [0, 2, 4, 5, 6, 7, 8])

    def test_groups_get_no_file_and_choosing_one_chooses_its_layers(self):
        cases = [
            ([], ["merged.png", "layer-000-Sky.png", "layer-001-Hill.png", "layer-002-Oak.png",
                  "layer-003-Pine.png", "layer-006-Note.png"]),
            (["--layer", "Trees"], ["layer-002-Oak.png", "layer-003-Pine.png"]),
            (["--layers", "5"], ["layer-001-Hill.png", "layer-002-Oak.png", "layer-003-Pine.png"]),
            (["--layer", "Scene", "--masks"], ["layer-001-Hill.png", "mask-001-Hill.png", "layer-002-Oak.png",
                                               "layer-003-Pine.png", "mask-005-Scene.png"]),
        ]
        for i, (args, files) in enumerate(cases):
            out = work_path(f"tree-{i}")
            shutil.rmtree(out, ignore_errors=True)
            result = lamivex("extract", self.path, "-o", out, *args)
            self.assertEqual((result.returncode, result.stderr), (0, ""), args)
            self.assertEqual(sorted(os.listdir(out)), sorted(files + ["manifest.json"]), args)
            self.assertEqual([f["file"] for f in manifest(out)["files"]], files, args)  # in document order

    def test_masks_are_grey_pictures_of_their_own_rectangle(self):
        out = work_path("tree-masks")
        for crop, hill_rect, scene_rect in (("none", (3, 3, 9, 7), (-2, 0, 2, 2)),
                                             ("canvas", (3, 3, 9, 7), (0, 0, 2, 2)),
                                             ("visible", (3, 3, 9, 7), (0, 0, 2, 2))):
            shutil.rmtree(out, ignore_errors=True)
            result = lamivex("extract", self.path, "-o", out, "--masks", "--crop", crop, "--layers", "1,5")
            self.assertEqual((result.returncode, result.stderr), (0, ""), crop)
            entries = {f["file"]: f for f in manifest(out)["files"]}
            for file, rect, plane, width, default in (("mask-001-Hill.png", hill_rect, self.hill_mask, 6, 255),
                                                      ("mask-005-Scene.png", scene_rect, self.scene_mask, 4, 0)):
                entry = entries[file]
                self.assertEqual((entry["image"], entry["layer"]), ("mask", 1 if "Hill" in file else 5))
                self.assertEqual(tuple(entry["bounds"].values()), rect, (crop, file))
                own = entry["uncropped"]
                pixels = rgba(os.path.join(out, file))
                self.assertEqual((len(pixels[0]), len(pixels)), (rect[2] - rect[0], rect[3] - rect[1]))
                for y, row in enumerate(pixels):
                    for x, (r, g, b, a) in enumerate(row):
                        value = plane[(y + rect[1] - own["top"]) * width + x + rect[0] - own["left"]]
                        self.assertEqual((r, g, b, a), (value, value, value, 255), (crop, file, x, y))
            # The hill's own picture has its mask applied.
            hill = rgba(os.path.join(out, "layer-001-Hill.png"))
            self.assertEqual(hill[0][3][3], self.hill_mask[6])  # (3, 4): the mask's second row


    def test_rendered_layers_look_as_in_the_document(self):
        """--rendered: each layer alone as the document shows it. Oak, hidden in a hidden group, is drawn;
        Hill carries its mask in its alpha."""
        out = work_path("tree-rendered")
        shutil.rmtree(out, ignore_errors=True)
        result = lamivex("extract", self.path, "-o", out, "--rendered", "--layers", "1,2")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        entries = {f["file"]: f for f in manifest(out)["files"]}
        oak = rgba(os.path.join(out, "layer-002-Oak.png"))
        self.assertEqual(tuple(entries["layer-002-Oak.png"]["bounds"].values()), (1, 1, 5, 7))
        self.assertTrue(all(p == (90, 90, 90, 255) for row in oak for p in row))
        hill = rgba(os.path.join(out, "layer-001-Hill.png"))
        self.assertEqual(hill[0][3], (60, 60, 60, self.hill_mask[6]))  # (3, 4): the mask's second row
        self.assertEqual(hill[0][0][3], 255)  # beyond the mask's rectangle: its default colour


class ManifestPlaces(unittest.TestCase):
    def test_every_crop_puts_each_file_back_where_its_pixels_came_from(self):
        """Each file of --crop canvas and visible, laid at its manifest bounds, is the same part of the
        image --crop none wrote; the bounds of --crop none are each image's own rectangle."""
        outs = {}
        for crop in ("none", "canvas", "visible"):
            out = outs[crop] = work_path("places-" + crop)
            shutil.rmtree(out, ignore_errors=True)
            self.assertEqual(lamivex("extract", SAMPLE, "-o", out, "--crop", crop, "--masks").returncode, 0)
        info = json.loads(lamivex("info", "--json", SAMPLE).stdout)
        whole = {f["file"]: f for f in manifest(outs["none"])["files"]}
        for file, entry in whole.items():
            self.assertEqual(entry["bounds"], entry["uncropped"], file)
            if entry["image"] == "layer":
                layer = info["layers"][entry["layer"]]
                self.assertEqual((entry["bounds"], entry["name"], entry["kind"], entry["parent"]),
                                 (layer["bounds"], layer["name"], layer["kind"], layer["parent"]))
        for crop in ("canvas", "visible"):
            data = manifest(outs[crop])
            self.assertEqual((data["document"], data["width"], data["height"], data["merged"], data["crop"]),
                             (SAMPLE, 160, 120, "stored", crop))
            self.assertEqual(sorted(f["file"] for f in data["files"]), sorted(whole))
            for entry in data["files"]:
                b, full = entry["bounds"], whole[entry["file"]]["bounds"]
                self.assertEqual(entry["uncropped"], full)
                self.assertTrue(0 <= b["left"] < b["right"] <= 160 and 0 <= b["top"] < b["bottom"] <= 120, entry)
                part = rgba(os.path.join(outs[crop], entry["file"]))
                source = rgba(os.path.join(outs["none"], entry["file"]))
                self.assertEqual(part, [row[b["left"] - full["left"]:b["right"] - full["left"]]
                                        for row in source[b["top"] - full["top"]:b["bottom"] - full["top"]]],
                                 (crop, entry["file"]))
        sun = {f["file"]: f for f in manifest(outs["canvas"])["files"]}["layer-003-Sun.png"]
        self.assertEqual(sun["bounds"], {"left": 108, "top": 0, "right": 160, "bottom": 48})


class SeveralDocuments(unittest.TestCase):
    def test_one_folder_each(self):
        tree = write_document("tree-doc.psd", tree_document()[0])
        out = work_path("several")
        shutil.rmtree(out, ignore_errors=True)
        result = lamivex("extract", SAMPLE, tree, "-o", out, "--crop", "canvas")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(sorted(os.listdir(out)), ["sample", "tree-doc"])
        self.assertEqual(sorted(os.listdir(os.path.join(out, "sample"))), SAMPLE_FILES)
        self.assertEqual(manifest(os.path.join(out, "tree-doc"))["document"], tree)
        self.assertEqual(len(os.listdir(os.path.join(out, "tree-doc"))), 7)
        # Without -o, each folder in the current directory.
        scratch = work_path("several-here")
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        result = lamivex("extract", SAMPLE, tree, "-q", cwd=scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(scratch)), ["sample", "tree-doc"])

    def test_a_document_that_cannot_be_opened_is_reported_and_the_others_are_written(self):
        out = work_path("several-failing")
        shutil.rmtree(out, ignore_errors=True)
        text = write_document("notes.psd", b"plain text\n")
        result = lamivex("extract", text, SAMPLE, "-o", out)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"{text}: not a PSD file: it looks like text (code 312)\n")
        self.assertEqual(os.listdir(out), ["sample"])
        self.assertEqual(sorted(os.listdir(os.path.join(out, "sample"))), SAMPLE_FILES)


def tree_bytes(top):
    """Every file below top by its path inside it, with its bytes."""
    found = {}
    for folder, _, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, top)] = f.read()
    return found


def fresh(*parts):
    path = work_path(*parts)
    shutil.rmtree(path, ignore_errors=True)
    return path


class Batch(unittest.TestCase):
    """Folders of documents, several at once: the same output whatever --jobs, a summary, exit statuses,
    the layout of folders, and a clean stop when interrupted."""

    @staticmethod
    def mixed_folder(name):
        """Documents that extract, one with a layer that fails to decode and two that are refused; with
        LAMIVEX_CORPUS, a copy of every document in it too (of which several are refused)."""
        folder = fresh(name)
        os.makedirs(os.path.join(folder, "sub"))
        shutil.copy(SAMPLE, os.path.join(folder, "sample.psd"))
        shutil.copy(SAMPLE, os.path.join(folder, "sub", "sample.psd"))  # the same name in another folder
        with open(os.path.join(folder, "sub", "tree.PSD"), "wb") as f:
            f.write(tree_document()[0])
        with open(os.path.join(folder, "broken.psd"), "wb") as f:
            f.write(broken_layer_document())
        with open(os.path.join(folder, "notes.psd"), "w") as f:
            f.write("plain text\n")
        with open(SAMPLE, "rb") as f:
            deep = bytearray(f.read())
        deep[22:24] = (16).to_bytes(2, "big")
        with open(os.path.join(folder, "sub", "depth16.psd"), "wb") as f:
            f.write(deep)
        corpus = os.environ.get("LAMIVEX_CORPUS")
        if corpus and os.path.isdir(corpus):
            os.makedirs(os.path.join(folder, "corpus"))
            for entry in sorted(os.listdir(corpus)):
                if entry.lower().endswith(".psd"):
                    shutil.copy(os.path.join(corpus, entry), os.path.join(folder, "corpus", entry))
        return folder

    def test_jobs_1_and_2_write_the_same_bytes(self):
        folder = self.mixed_folder("batch-mixed")
        runs = {}
        for jobs in ("1", "2"):
            out = fresh(f"batch-mixed-out-{jobs}")
            result = lamivex("extract", folder, "-o", out, "-r", "--masks", "--jobs", jobs)
            runs[jobs] = (result, tree_bytes(out))
        (one, files_one), (two, files_two) = runs["1"], runs["2"]
        self.assertEqual(one.returncode, 1, one.stderr)  # refused documents among them
        self.assertEqual(two.returncode, 1, two.stderr)
        self.assertEqual(one.stdout, two.stdout)  # the summary, in the documents' order
        self.assertEqual(sorted(one.stderr.splitlines()), sorted(two.stderr.splitlines()))
        self.assertEqual(sorted(files_one), sorted(files_two))
        for name in files_one:
            self.assertEqual(files_one[name], files_two[name], name)
        manifests = [name for name in files_one if name.endswith("manifest.json")]
        counts = re.match(r"(\d+) documents: (\d+) done, (\d+) refused, (\d+) failed", one.stdout)
        # A failed document (the broken one, and what opens but does not decode) has a manifest too:
        # not complete.
        self.assertEqual(len(manifests), int(counts[2]) + int(counts[4]))
        self.assertIn(os.path.join("batch-mixed", "sub", "sample", "merged.png"), files_one)
        self.assertIn(os.path.join("batch-mixed", "sample", "merged.png"), files_one)
        self.assertFalse([name for name in files_one if ".tmp" in name])

    def test_summary_and_exit_statuses(self):
        folder = fresh("mix")
        os.makedirs(folder)
        shutil.copy(SAMPLE, os.path.join(folder, "good.psd"))
        with open(os.path.join(folder, "broken.psd"), "wb") as f:
            f.write(broken_layer_document())
        with open(os.path.join(folder, "notes.psd"), "w") as f:
            f.write("plain text\n")
        out = fresh("mix-out")
        result = lamivex("extract", "mix", "-o", "mix-out", cwd=WORK)
        self.assertEqual(result.returncode, 1)  # refused comes first
        self.assertEqual(result.stdout, "3 documents: 1 done, 1 refused, 1 failed\n"
                                        "Refused:\n"
                                        "  mix/notes.psd: not a PSD file: it looks like text (code 312)\n"
                                        "Failed:\n"
                                        '  mix/broken.psd: layer 1 "Broken": corrupt run-length data (code 310)\n')
        self.assertEqual(sorted(result.stderr.splitlines()), [
            'mix/broken.psd: layer 1 "Broken": corrupt run-length data (code 310)',
            "mix/notes.psd: not a PSD file: it looks like text (code 312)"])
        self.assertEqual(sorted(os.listdir(os.path.join(out, "mix"))), ["broken", "good"])  # nothing for notes
        self.assertFalse(manifest(os.path.join(out, "mix", "broken"))["complete"])
        self.assertTrue(manifest(os.path.join(out, "mix", "good"))["complete"])
        # Without the refused document: the decode failure.
        os.remove(os.path.join(folder, "notes.psd"))
        result = lamivex("extract", "mix", "-o", "mix-out", "-j", "1", cwd=WORK)
        self.assertEqual(result.returncode, 4)
        # A file that cannot be written comes before a decode failure; --quiet leaves out the summary.
        os.remove(os.path.join(out, "mix", "good", "merged.png"))
        os.makedirs(os.path.join(out, "mix", "good", "merged.png", "in-the-way"))
        result = lamivex("extract", "mix", "-o", "mix-out", "-q", cwd=WORK)
        self.assertEqual((result.returncode, result.stdout), (3, ""))
        result = lamivex("extract", "mix", "-o", "mix-out", cwd=WORK)
        failed = result.stdout.splitlines()
        self.assertEqual(failed[:2], ["2 documents: 0 done, 0 refused, 2 failed", "Failed:"])
        self.assertTrue(failed[3].startswith("  mix/good.psd: mix-out/mix/good/merged.png: cannot write the PNG file: "),
                        failed[3])

    def test_folders_and_recursive(self):
        folder = fresh("tree-in")
        for name in ("a.psd", "B.PSD", "notes.txt", ".hidden.psd", "2019/c.psb", "2019/deep/d.Psd"):
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            shutil.copy(SAMPLE, os.path.join(folder, name))
        flat, deep = fresh("tree-flat"), fresh("tree-deep")
        self.assertEqual(lamivex("extract", folder, "-o", flat, "-q").returncode, 0)
        self.assertEqual(sorted(os.listdir(os.path.join(flat, "tree-in"))), ["B", "a"])
        result = lamivex("extract", folder, SAMPLE, "-o", deep, "--recursive", "--layers", "merged")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout, "5 documents: 5 done, 0 refused, 0 failed\n")
        written = sorted(os.path.relpath(os.path.join(d, f), deep) for d, _, files in os.walk(deep) for f in files)
        self.assertEqual(written, sorted(os.path.join(*p.split("/")) for p in [
            "sample/manifest.json", "sample/merged.png",
            "tree-in/2019/c/manifest.json", "tree-in/2019/c/merged.png",  # a .psb is a document too
            "tree-in/2019/deep/d/manifest.json", "tree-in/2019/deep/d/merged.png",
            "tree-in/B/manifest.json", "tree-in/B/merged.png", "tree-in/a/manifest.json", "tree-in/a/merged.png"]))
        self.assertEqual(manifest(os.path.join(deep, "tree-in", "2019", "deep", "d"))["document"],
                         os.path.join(folder, "2019", "deep", "d.Psd"))

    def test_name_clashes(self):
        folder = fresh("clash")
        for name in ("x/a.psd", "y/a.psd", "hero.psd", "hero/pose.psd"):
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            shutil.copy(SAMPLE, os.path.join(folder, name))
        out = fresh("clash-out")
        result = lamivex("extract", folder, "-o", out, "-r", "--layers", "merged", "-q")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        for place, document in (("x/a", "x/a.psd"), ("y/a", "y/a.psd"), ("hero", "hero.psd"),
                                ("hero/pose", "hero/pose.psd")):
            self.assertEqual(manifest(os.path.join(out, "clash", place))["document"], os.path.join(folder, document))
        # Documents that would share a folder, or write among another's files, never stop the run: the
        # later keeps its extension, and the summary says so.
        shutil.copy(SAMPLE, os.path.join(folder, "hero", "merged.png.psd"))
        other = fresh("clash-psb")
        os.makedirs(other)
        shutil.copy(SAMPLE, os.path.join(other, "A.psb"))
        result = lamivex("extract", folder, os.path.join(folder, "y", "a.psd"), os.path.join(other, "A.psb"),
                         "-r", "--layers", "merged", "-o", out + "-2")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout, "7 documents: 7 done, 0 refused, 0 failed\n"
                         "Folders named in full (another document has the name without the extension):\n"
                         f"  {folder}/hero/merged.png.psd -> {out}-2/clash/hero/merged.png.psd\n"
                         f"  {other}/A.psb -> {out}-2/A.psb\n")
        for place, document in (("clash/hero/merged.png.psd", os.path.join(folder, "hero", "merged.png.psd")),
                                ("a", os.path.join(folder, "y", "a.psd")), ("A.psb", os.path.join(other, "A.psb"))):
            self.assertEqual(manifest(os.path.join(out + "-2", place))["document"], document)

    @staticmethod
    def noise_folder(name, count, side=400):
        """count copies of a document whose one layer is side x side pixels of noise, slow to compress."""
        folder = fresh(name)
        os.makedirs(folder)
        w = h = side
        rng = random.Random(11)
        planes = [(c, tiny_psd.raw_channel(rng.randbytes(w * h))) for c in (-1, 0, 1, 2)]
        data = tiny_psd.document(w, h, [tiny_psd.Layer((0, 0, w, h), b"Noise", planes)], [tiny_psd.flat(w, h, 9)] * 3)
        for i in range(count):
            with open(os.path.join(folder, f"doc-{i:02}.psd"), "wb") as f:
                f.write(data)
        return folder

    def test_an_interrupted_run_then_skip_done_completes_the_set(self):
        folder = self.noise_folder("noise", 24)
        reference = fresh("noise-reference")
        self.assertEqual(lamivex("extract", folder, "-o", reference, "-q").returncode, 0)
        out = fresh("noise-interrupted")
        documents = os.path.join(out, "noise")
        process = subprocess.Popen([LAMIVEX, "extract", folder, "-o", out, "-j", "2"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=interruptible)
        # Interrupted once the first documents are complete.
        while process.poll() is None:
            if os.path.isdir(documents) and sum(os.path.exists(os.path.join(documents, d, "manifest.json"))
                                                for d in os.listdir(documents)) >= 2:
                process.send_signal(signal.SIGINT)
                break
        stdout, stderr = process.communicate()
        self.assertEqual(process.returncode, -signal.SIGINT, "the run ended before it could be interrupted")
        self.assertEqual(stderr, "")
        self.assertRegex(stdout, r"^24 documents: (\d+) done, 0 refused, 0 failed; interrupted: \d+ unfinished, "
                                 r"\d+ not started\n")
        done = int(re.match(r"24 documents: (\d+) done", stdout)[1])
        self.assertLess(done, 24)
        partial = tree_bytes(out)
        self.assertFalse([name for name in partial if ".tmp" in name])  # no temporary file left
        complete = {os.path.dirname(name) for name in partial if name.endswith("manifest.json")}
        self.assertEqual(len(complete), done)
        expected = {os.path.join("noise", name): data for name, data in tree_bytes(os.path.join(reference, "noise")).items()}
        for name, data in partial.items():
            self.assertEqual(data, expected[name], name)  # every file is whole, finished or not
        # The rerun does only what is missing, and the set equals an uninterrupted run.
        result = lamivex("extract", folder, "-o", out, "--skip-done")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout, f"24 documents: 24 done ({done} by an earlier run), 0 refused, 0 failed\n")
        self.assertEqual(tree_bytes(out), expected)

    def test_skip_done_redoes_what_changed_or_is_not_complete(self):
        folder = fresh("skip")
        os.makedirs(folder)
        for name in ("a.psd", "b.psd", "c.psd"):
            shutil.copy(SAMPLE, os.path.join(folder, name))
        with open(os.path.join(folder, "broken.psd"), "wb") as f:
            f.write(broken_layer_document())
        out = fresh("skip-out")
        self.assertEqual(lamivex("extract", folder, "-o", out, "-q").returncode, 4)
        os.utime(os.path.join(folder, "b.psd"))  # changed since
        later = os.stat(os.path.join(out, "skip", "b", "manifest.json")).st_mtime + 5
        os.utime(os.path.join(folder, "b.psd"), (later, later))
        os.remove(os.path.join(out, "skip", "c", "manifest.json"))  # as an interruption leaves it
        result = lamivex("extract", folder, "-o", out, "--skip-done")
        # a is skipped; b changed, c has no manifest, broken's is not complete: those three again.
        self.assertEqual(result.returncode, 4)
        self.assertEqual(result.stdout.splitlines()[0], "4 documents: 3 done (1 by an earlier run), 0 refused, 1 failed")
        self.assertEqual(sorted(os.listdir(os.path.join(out, "skip", "c"))), SAMPLE_FILES)

    def test_progress_on_a_terminal_counts_documents_and_keeps_messages_whole(self):
        # The bar shows from the start (LAMIVEX_PROGRESS_AFTER=0), however quick the work: the test waits
        # for no clock.
        count = 40
        folder = self.noise_folder("noise-bar", count, side=16)
        with open(os.path.join(folder, "doc-05-broken.psd"), "wb") as f:
            f.write(broken_layer_document())
        master, slave = pty.openpty()
        process = subprocess.Popen([LAMIVEX, "extract", folder, "-o", fresh("noise-bar-out"), "-j", "2"],
                                   stdout=subprocess.DEVNULL, stderr=slave, env=dict(os.environ, LAMIVEX_PROGRESS_AFTER="0"))
        os.close(slave)
        output = b""
        while select.select([master], [], [], 60)[0]:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        os.close(master)
        self.assertEqual(process.wait(), 4)
        text = output.decode()
        documents, images = count + 1, 2 * count + 4  # the broken document: its merged image and 3 layers
        self.assertIn(f"/{documents} documents, ", text)
        self.assertIn(f"[##############################] {documents}/{documents} documents, {images}/{images} images",
                      text)
        failure = f'{folder}/doc-05-broken.psd: layer 1 "Broken": corrupt run-length data (code 310)\r\n'
        self.assertIn(failure, text)
        before = text[:text.index(failure)]
        self.assertTrue(before == "" or before.endswith("\r\x1b[K"), repr(before[-60:]))  # on a line of its own
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-40:]))


class MergedBlank(unittest.TestCase):
    def test_a_blank_merged_image_is_told(self):
        w, h = 5, 4
        def with_version_info(real_merged_image):
            return tiny_psd.document(w, h, [opaque_layer((0, 0, w, h), b"Only")], [tiny_psd.flat(w, h, 255)] * 3,
                                     resources=tiny_psd.version_info(real_merged_image))
        path = write_document("blank-merged.psd", with_version_info(False))
        self.assertIn("Merged: blank: the file holds a white image in place of the flattened document",
                      lamivex("info", path).stdout)
        self.assertEqual(json.loads(lamivex("info", "--json", path).stdout)["merged"], "blank")
        out = work_path("blank-merged")
        shutil.rmtree(out, ignore_errors=True)
        self.assertEqual(lamivex("extract", path, "-o", out).returncode, 0)
        self.assertEqual(manifest(out)["merged"], "blank")
        stored = write_document("stored-merged.psd", with_version_info(True))
        self.assertEqual(json.loads(lamivex("info", "--json", stored).stdout)["merged"], "stored")


class CompositeIfBlank(unittest.TestCase):
    """extract --composite-if-blank: a blank stored merged image is replaced by the composite of the
    visible layers on transparency, worked out here by hand for opaque layers in normal mode."""
    W, H = 7, 5
    RED, GREEN, BLUE = (200, 10, 10, 255), (10, 200, 10, 255), (10, 10, 200, 255)
    # Bottom first: "Back" (0, 0)-(4, 3), the hidden "Hidden" over the whole canvas, "Top" (2, 1)-(6, 4).
    # Column 6 and row 4 stay transparent.
    LAYERS = [((0, 0, 4, 3), b"Back", RED, 0), ((0, 0, 7, 5), b"Hidden", BLUE, 2), ((2, 1, 6, 4), b"Top", GREEN, 0)]

    @classmethod
    def document(cls, real_merged_image=False, broken=False):
        layers = []
        for rect, name, colour, flags in cls.LAYERS:
            w, h = rect[2] - rect[0], rect[3] - rect[1]
            channels = [(c, tiny_psd.raw_channel(tiny_psd.flat(w, h, colour[c]))) for c in (0, 1, 2)]
            if broken and name == b"Top":
                channels[1] = (1, tiny_psd.rle_channel(tiny_psd.ramp(w, h), w, h, broken_row=1))
            layers.append(tiny_psd.Layer(rect, name, channels, flags=flags))
        return tiny_psd.document(cls.W, cls.H, layers, [tiny_psd.flat(cls.W, cls.H, 255)] * 3,
                                 resources=tiny_psd.version_info(real_merged_image))

    @classmethod
    def expected(cls):
        def pixel(x, y):
            for rect, _, colour, flags in reversed(cls.LAYERS):
                if not flags & 2 and rect[0] <= x < rect[2] and rect[1] <= y < rect[3]:
                    return colour
            return None  # transparent
        return [[pixel(x, y) for x in range(cls.W)] for y in range(cls.H)]

    def assert_composite(self, merged_png, left=0, top=0):
        got = rgba(merged_png)
        want = [row[left:left + len(got[0])] for row in self.expected()[top:top + len(got)]]
        for y, (got_row, want_row) in enumerate(zip(got, want)):
            for x, (g, w) in enumerate(zip(got_row, want_row)):
                # Colour under a transparent pixel is nobody's business.
                self.assertEqual(g if w else g[3], w or 0, f"pixel {x + left}, {y + top}")

    def test_the_blank_merged_image_becomes_the_composite(self):
        path = write_document("composite-blank.psd", self.document())
        out = fresh("composite-blank")
        result = lamivex("extract", path, "-o", out, "--composite-if-blank")
        self.assertEqual(result.returncode, 0, result.stderr)
        exact = "exact: the file holds everything that was drawn"
        self.assertEqual(result.stderr, f"{path}: the stored merged image is blank: merged.png is the composite "
                                        f"of the visible layers ({exact})\n")
        self.assertEqual(png(os.path.join(out, "merged.png")), (self.W, self.H, "RGBA"))
        self.assert_composite(os.path.join(out, "merged.png"))
        data = manifest(out)
        self.assertEqual((data["merged"], data["composite"], data["complete"]), ("blank", exact, True))
        self.assertEqual(data["files"][0]["image"], "merged")
        # The layers are written as ever, the hidden one included.
        self.assertEqual(rgba(os.path.join(out, "layer-001-Hidden.png"))[0][0], self.BLUE)
        # --quiet keeps the line back; the file and the manifest are the same.
        quiet = fresh("composite-blank-quiet")
        self.assertEqual(lamivex("extract", path, "-o", quiet, "--composite-if-blank", "-q").stderr, "")
        self.assertEqual(tree_bytes(quiet), tree_bytes(out))

    def test_without_the_option_or_with_a_stored_image_the_stored_one_is_written(self):
        cases = [("composite-plain.psd", False, []), ("composite-stored.psd", True, ["--composite-if-blank"])]
        for name, real, options in cases:
            with self.subTest(name):
                path = write_document(name, self.document(real_merged_image=real))
                out = fresh(name + ".out")
                result = lamivex("extract", path, "-o", out, *options)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(manifest(out)["composite"], None)
                merged = rgba(os.path.join(out, "merged.png"))
                self.assertEqual({p for row in merged for p in row}, {(255, 255, 255, 255)})

    def test_crops_apply_to_the_composite(self):
        path = write_document("composite-crop.psd", self.document())
        out = fresh("composite-crop")
        self.assertEqual(lamivex("extract", path, "-o", out, "--composite-if-blank", "--crop", "visible",
                                 "--layers", "merged").returncode, 0)
        entry = manifest(out)["files"][0]
        rect = lambda right, bottom: {"left": 0, "top": 0, "right": right, "bottom": bottom}  # noqa: E731
        self.assertEqual((entry["bounds"], entry["uncropped"]), (rect(6, 4), rect(self.W, self.H)))
        self.assert_composite(os.path.join(out, "merged.png"))

    def test_a_layer_that_breaks_the_composite_fails_the_merged_file_only(self):
        path = write_document("composite-broken.psd", self.document(broken=True))
        out = fresh("composite-broken")
        result = lamivex("extract", path, "-o", out, "--composite-if-blank")
        self.assertEqual(result.returncode, 4)
        lines = result.stderr.splitlines()
        self.assertEqual(lines[0], f'{path}: composite: layer 2 "Top": corrupt run-length data (code 310)')
        self.assertNotIn("merged.png", os.listdir(out))  # neither the composite nor the blank stand-in
        self.assertIn("layer-000-Back.png", os.listdir(out))
        self.assertEqual((manifest(out)["complete"], manifest(out)["composite"]), (False, None))

    def test_the_summary_lists_the_composited_documents(self):
        folder = fresh("composite-folder")
        os.makedirs(folder)
        for name, real in (("a.psd", False), ("b.psd", True), ("c.psd", False)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(self.document(real_merged_image=real))
        result = lamivex("extract", folder, "-o", fresh("composite-folder-out"), "--composite-if-blank", "-j", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        exact = "exact: the file holds everything that was drawn"
        self.assertEqual(result.stdout, f"3 documents: 3 done, 0 refused, 0 failed\nComposited:\n"
                                        f"  {folder}/a.psd: {exact}\n  {folder}/c.psd: {exact}\n")


def broken_layer_document():
    """Layer 0 "Good", layer 1 "Broken" (its run-length data breaks in row 3), layer 2 "Empty" (no area)."""
    w, h = 8, 6
    good = [(c, tiny_psd.rle_channel(tiny_psd.ramp(w, h, c), w, h)) for c in (0, 1, 2)]
    broken = [(0, tiny_psd.rle_channel(tiny_psd.ramp(w, h), w, h)),
              (1, tiny_psd.rle_channel(tiny_psd.ramp(w, h), w, h, broken_row=3))]
    layers = [tiny_psd.Layer((0, 0, w, h), b"Good", good), tiny_psd.Layer((0, 0, w, h), b"Broken", broken),
              tiny_psd.Layer((2, 2, 2, 5), b"Empty", [(0, tiny_psd.raw_channel(b""))])]
    return tiny_psd.document(w, h, layers, [tiny_psd.flat(w, h, 5)] * 3)


class DecodeFailure(unittest.TestCase):
    def test_a_layer_that_fails_to_decode_is_reported_and_the_others_are_written(self):
        path = write_document("broken-layer.psd", broken_layer_document())
        out = work_path("broken-layer")
        result = lamivex("extract", path, "-o", out)
        self.assertEqual(result.returncode, 4)
        self.assertEqual(result.stderr, f'{path}: layer 1 "Broken": corrupt run-length data (code 310)\n')
        # The zero-area layer gets no file, by design.
        self.assertEqual(sorted(os.listdir(out)), ["layer-000-Good.png", "manifest.json", "merged.png"])


class Terminal(unittest.TestCase):
    """A bar on a terminal, nothing with --quiet or for quick work, and an interrupt of a document that
    takes a while, which leaves no temporary file behind."""

    @classmethod
    def setUpClass(cls):
        # Noise stored raw: PNG compression of it takes long enough that the bar is due before the end,
        # however fast the machine.
        w = h = 2000
        plane = tiny_psd.raw_channel(random.Random(7).randbytes(w * h))
        layers = [tiny_psd.Layer((0, 0, w, h), b"Big %d" % i, [(c, plane) for c in (-1, 0, 1, 2)]) for i in range(4)]
        cls.path = work_path("big.psd")
        with open(cls.path, "wb") as out:
            out.write(tiny_psd.document(w, h, layers, [tiny_psd.flat(w, h, 0x80)] * 3))

    def run_on_terminal(self, *args, after="0"):
        """What the program writes on a terminal; the bar shows once the work has run `after` ms."""
        master, slave = pty.openpty()
        process = subprocess.Popen([LAMIVEX, *args], stdout=subprocess.DEVNULL, stderr=slave,
                                   env=dict(os.environ, LAMIVEX_PROGRESS_AFTER=after))
        os.close(slave)
        output = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal closes with the program
                break
            if not chunk:
                break
            output += chunk
        os.close(master)
        self.assertEqual(process.wait(), 0)
        return output.decode()

    def test_bar_on_a_terminal(self):
        output = self.run_on_terminal("extract", SAMPLE, "-o", work_path("bar"))
        self.assertIn("6/6", output)
        self.assertIn("[##############################]", output)
        self.assertTrue(output.endswith("\r\x1b[K"), repr(output[-40:]))  # the bar is wiped at the end

    def test_quiet_on_a_terminal(self):
        self.assertEqual(self.run_on_terminal("extract", SAMPLE, "-o", work_path("quiet"), "--quiet"), "")

    def test_an_interrupted_extract_leaves_no_temporary_file(self):
        out = work_path("interrupted")
        shutil.rmtree(out, ignore_errors=True)
        process = subprocess.Popen([LAMIVEX, "extract", self.path, "-o", out, "--quiet"], preexec_fn=interruptible)
        seen = False
        while process.poll() is None and not seen:
            seen = os.path.isdir(out) and any(".tmp-" in f for f in os.listdir(out))
        if seen:
            process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(), -signal.SIGINT if seen else 0)
        self.assertTrue(seen, "extract ended before a temporary file could be seen")
        self.assertEqual([f for f in os.listdir(out) if not f.endswith(".png") and f != "manifest.json"], [])

    def test_work_quicker_than_the_quiet_period_prints_nothing_on_a_terminal(self):
        self.assertEqual(self.run_on_terminal("extract", SAMPLE, "-o", work_path("small-on-terminal"), after="60000"),
                         "")


if __name__ == "__main__":
    LAMIVEX, SAMPLE, WORK = (os.path.abspath(arg) for arg in sys.argv[1:4])
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
