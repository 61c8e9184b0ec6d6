"""The package's interface: the sample described the psd-tools way and the older way, several documents
at once, closing, arguments, arrays without a second copy, the structures' layout, and
`python -m lamivex info`."""
import gc
import json
import os
import pathlib
import subprocess
import sys
import tracemalloc

import numpy as np
import pytest

import lamivex
import tiny_psd
import tree_documents


def test_describes_the_sample(sample):
    with lamivex.open(sample) as doc:
        assert not doc.closed and doc.size == (160, 120) and (doc.width, doc.height) == (160, 120)
        assert len(doc) == 5 and doc.has_preview()
        assert [layer.name for layer in doc] == ["Background", "Hills", "Дерево", "Sun", "Hidden note"]
        assert list(doc.descendants()) == doc.layers == list(doc)
        hills, sun, note = doc[1], doc[3], doc[-1]
        assert sun.bounds == sun.bbox == lamivex.Rect(108, -32, 188, 48) and sun.size == (80, 80)
        assert (note.visible, note.is_visible(), note.opacity, note.flags, note.blend_key) == (False, False, 128, 2,
                                                                                              "norm")
        assert all(layer.kind == "pixel" and layer.parent is doc and not layer.is_group() for layer in doc)
        assert hills.mask.bbox == (50, 90, 120, 114) and hills.mask.default_color == 255 and hills.mask_enabled
        assert sun.mask is None and not sun.mask_enabled and not sun.has_mask()
        pixels = sun.numpy()  # its own rectangle, past the canvas
        assert pixels.shape == (80, 80, 4) and pixels.dtype == np.uint8 and pixels.flags.writeable
        assert np.array_equal(sun.pixels().array, pixels)
        pixels, rect = sun.pixels(crop="canvas")
        assert pixels.shape == (48, 52, 4) and rect == (108, 0, 160, 48) and pixels.flags.c_contiguous
        image = sun.topil()
        assert (image.mode, image.size) == ("RGBA", (80, 80))
        assert doc.numpy().shape == (120, 160, 4) and doc.topil().size == (160, 120)
    assert doc.closed


def test_several_documents_at_once(sample, tmp_path):
    tree = tmp_path / "groups.psd"
    tree.write_bytes(tree_documents.groups_document())
    first, second, third = lamivex.open(sample), lamivex.open(sample), lamivex.open(tree)
    expected = first[3].numpy()
    assert np.array_equal(second[3].numpy(), expected)
    first.close()
    # Closing one leaves the others alone, in any order.
    assert np.array_equal(second[3].numpy(), expected) and third[1].name == "Outer"
    third.close()
    assert np.array_equal(second[3].numpy(), expected)
    second.close()


def test_a_closed_document_raises(sample):
    doc = lamivex.open(sample)
    layer = doc[0]
    mask = doc[1].mask
    doc.close()
    doc.close()  # again: nothing happens
    for use in (lambda: doc.layers, lambda: doc[0], lambda: len(doc), doc.descendants, doc.merged, doc.numpy,
                layer.pixels, layer.numpy, mask.numpy):
        with pytest.raises(lamivex.NotOpenError) as closed:
            use()
        assert closed.value.code == 309
    assert layer.name == "Background" and mask.bbox == (50, 90, 120, 114)  # descriptions stay readable


def held(path):
    """Whether this process holds the file at path open (an open document holds its file)."""
    target = os.path.realpath(path)
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{fd}") == target:
                return True
        except OSError:  # the descriptor listdir itself used is gone
            pass
    return False


@pytest.mark.skipif(not os.path.isdir("/proc/self/fd"), reason="needs /proc/self/fd")
def test_an_unreferenced_document_is_closed(sample, tmp_path):
    path = tmp_path / "own.psd"
    path.write_bytes(pathlib.Path(sample).read_bytes())
    doc = lamivex.open(path)
    layer = doc[2]
    assert held(path)
    del doc
    gc.collect()
    assert held(path) and layer.numpy().shape == (60, 34, 4)  # a layer keeps its document open
    del layer
    gc.collect()
    assert not held(path)
    with lamivex.open(path):
        assert held(path)
    assert not held(path)


def test_context_manager_closes_on_an_exception(sample):
    with pytest.raises(KeyError):
        with lamivex.open(sample) as doc:
            raise KeyError("x")
    assert doc.closed


def test_arguments(sample, tmp_path):
    with lamivex.open(pathlib.Path(sample)) as doc:  # path-like
        layer = doc[0]
        with pytest.raises(ValueError):
            layer.pixels(crop="none")
        with pytest.raises(ValueError):
            doc.merged(order="ARGB")
    # bytes are the document itself, never a path: a path as bytes is refused as what it is.
    with pytest.raises(lamivex.NotPSDError, match="it looks like text"):
        lamivex.open(os.fsencode(sample))
    with lamivex.open(pathlib.Path(os.fsdecode(os.fsencode(sample)))):
        pass
    with pytest.raises(ValueError):
        lamivex.open(sample + "\0.psd")
    for bad in (-1, 2**31, 1.5, True):
        with pytest.raises(ValueError):
            lamivex.open(sample, max_dimension=bad)
    for not_a_document in (None, 42, ["a.psd"]):
        with pytest.raises(TypeError):
            lamivex.open(not_a_document)
    with open(sample, encoding="latin-1") as text, pytest.raises(TypeError, match="binary mode"):
        lamivex.open(text)
    with pytest.raises(lamivex.TooLargeError):
        lamivex.open(sample, max_dimension=159)
    lamivex.open(sample, max_dimension=160).close()


def big_document(path, width, height):
    rng = np.random.default_rng(5)
    planes = [rng.integers(0, 256, width * height, dtype=np.uint8).tobytes() for _ in range(4)]
    layer = tiny_psd.Layer((-10, -10, width - 10, height - 10), b"Big",
                           [(c, tiny_psd.raw_channel(planes[c + 1])) for c in (-1, 0, 1, 2)])
    path.write_bytes(tiny_psd.document(width, height, [layer], planes[1:]))
    return planes


def test_decodes_into_the_array_without_another_copy(tmp_path):
    width, height = 1500, 1000
    planes = big_document(tmp_path / "big.psd", width, height)
    with lamivex.open(tmp_path / "big.psd") as doc:
        decodes = {"merged": doc.numpy, "layer": doc[0].numpy, "canvas": lambda: doc[0].pixels(crop="canvas")[0],
                   "visible": lambda: doc[0].pixels(crop="visible")[0]}
        for label, decode in decodes.items():
            tracemalloc.start()
            pixels = decode()
            peak = tracemalloc.get_traced_memory()[1]
            tracemalloc.stop()
            # One image's bytes: a second copy, or a pass that swaps blue and red, would need more.
            assert peak < width * height * 4 + (64 << 10), (label, peak)
        expected = np.stack([np.frombuffer(p, np.uint8).reshape(height, width) for p in planes[1:]]
                            + [np.full((height, width), 255, np.uint8)], axis=2)
        assert np.array_equal(doc.numpy(), expected)
        pixels, rect = doc[0].pixels(crop="canvas")
        assert rect == (0, 0, width - 10, height - 10)
        assert pixels[0, 0, 0] == planes[1][10 * width + 10]  # red of pixel (10, 10) of the layer


def test_images_without_pixels(tmp_path):
    empty = tiny_psd.Layer((3, 3, 3, 3), b"Empty", [])
    outside = tiny_psd.Layer((20, 20, 25, 25), b"Outside", [(c, tiny_psd.raw_channel(bytes(25))) for c in (0, 1, 2)])
    path = tmp_path / "empty.psd"
    path.write_bytes(tiny_psd.document(9, 7, [empty, outside], [tiny_psd.ramp(9, 7, k) for k in range(3)]))
    with lamivex.open(path) as doc:
        empty, outside = doc.layers
        cases = [(empty, None, (0, 0), (3, 3, 3, 3)), (outside, None, (5, 5), (20, 20, 25, 25))]
        cases += [(layer, crop, (0, 0), (0, 0, 0, 0)) for layer in (empty, outside) for crop in ("canvas", "visible")]
        for layer, crop, shape, rect in cases:
            pixels, got = layer.pixels(crop=crop)
            assert (pixels.shape, got) == (shape + (4,), rect), (layer.name, crop)
        assert empty.numpy() is None and empty.topil() is None
        assert outside.numpy().shape == (5, 5, 4)  # off the canvas, but it has pixels


def test_a_mask_without_pixels():
    # The record describes a mask whose channel the file does not store: the description stands, the
    # library decodes no pixels for it (and leaves alpha alone), and none of the array's memory leaks out.
    channels = [(c, tiny_psd.raw_channel(tiny_psd.ramp(9, 7, c))) for c in (-1, 0, 1, 2)]
    layer = tiny_psd.Layer((0, 0, 9, 7), b"No mask channel", channels, mask=tiny_psd.user_mask((2, 2, 6, 6)))
    with lamivex.open(tiny_psd.document(9, 7, [layer], [tiny_psd.ramp(9, 7, k) for k in range(3)])) as doc:
        mask = doc[0].mask
        assert mask.rect == (2, 2, 6, 6) and mask.default_color == 0 and mask.enabled
        assert mask.numpy() is None and mask.topil() is None
        assert np.array_equal(doc[0].numpy()[:, :, 3], np.frombuffer(tiny_psd.ramp(9, 7, -1), np.uint8).reshape(7, 9))


def test_a_deep_tree(tmp_path):
    # Thousands of nested groups: nothing in the package recurses along the tree.
    depth = 5000
    end, folder = tiny_psd.Layer((0, 0, 0, 0), b"", [], blocks=[tiny_psd.section(3)]), \
        tiny_psd.Layer((0, 0, 0, 0), b"Group", [], blocks=[tiny_psd.section(1)])
    leaf = tiny_psd.Layer((1, 2, 4, 5), b"Leaf", [(c, tiny_psd.raw_channel(bytes(9))) for c in (0, 1, 2)])
    path = tmp_path / "deep.psd"
    path.write_bytes(tiny_psd.document(9, 7, [end] * depth + [leaf] + [folder] * depth,
                                       [tiny_psd.ramp(9, 7, k) for k in range(3)]))
    with lamivex.open(path) as doc:
        assert len(doc) == 1 and len(doc.layers) == depth + 1
        assert doc[0].bbox == (1, 2, 4, 5) and [layer.name for layer in doc.descendants()][-1] == "Leaf"
        layer, levels = doc.layers[0], 0
        while layer.parent is not doc:
            layer, levels = layer.parent, levels + 1
        assert levels == depth
    run = run_module("info", str(path))
    assert run.returncode == 0 and run.stdout.splitlines()[-1].endswith("  " * 32 + "Leaf")  # indented 32 deep


def test_structures_have_the_compilers_layout():
    from lamivex import _library
    layout = json.loads(subprocess.run([os.environ["LAMIVEX_STRUCT_LAYOUT"]], check=True, capture_output=True,
                                       text=True).stdout)
    for name in ("Rect", "Error", "DocInfo", "Format", "Channel", "Mask", "Layer", "CompositeOptions", "RenderOptions",
                 "CompositeReport", "Block", "Resource"):
        structure = getattr(_library, name)
        ours = {field: getattr(structure, field).offset for field, _ in structure._fields_}
        ours["size"] = __import__("ctypes").sizeof(structure)
        assert ours == layout[name], name
    assert [_library.KINDS.index(kind) for kind in _library.KINDS] == layout["kinds"]
    assert [_library.RGBA, _library.BGRA, _library.IGNORE_MASK, _library.RGBA16, _library.COLOR_MANAGED,
            _library.MERGED_IMAGE, _library.MERGED_BLANK, _library.COMPOSITE_GROUP,
            _library.COMPOSITE_BACKGROUND] == layout["options"]


@pytest.mark.parametrize("prepare, picture", [
    ("image = doc[3]; image.numpy()", "image.topil()"),  # a layer
    ("image = doc.composite()", "image.topil()"),  # a composite
])
def test_pil_is_imported_only_for_a_picture(sample, prepare, picture):
    script = (f"import sys, lamivex; doc = lamivex.open(sys.argv[1]); {prepare}; before = 'PIL' in sys.modules; "
              f"{picture}; print(before, 'PIL' in sys.modules)")
    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["LAMIVEX_SOURCE_DIR"], "python"))
    run = subprocess.run([sys.executable, "-c", script, sample], capture_output=True, text=True, env=env)
    assert run.stdout.split() == ["False", "True"], run.stderr


def run_module(*args):
    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["LAMIVEX_SOURCE_DIR"], "python"),
               LAMIVEX_PROGRAM=os.environ["LAMIVEX_CLI"])
    return subprocess.run([sys.executable, "-m", "lamivex", *args], capture_output=True, text=True, env=env)


def test_the_module_is_the_program(sample, tmp_path):
    # python -m lamivex runs the program: its output, its words and its status, for every command.
    tree = tmp_path / "groups.psd"
    tree.write_bytes(tree_documents.groups_document(blank_merged=True))
    bad = tmp_path / "bad.psd"
    bad.write_bytes(b"8BPS" + bytes(30))
    for args in (["info", sample, str(tree)], ["info", "--json", str(tree)], ["info", str(bad), sample],
                 ["info"], ["extract", "--help"], ["--version"], ["composite", str(tree), "-o", str(tmp_path / "t.png")]):
        run = run_module(*args)
        program = subprocess.run([os.environ["LAMIVEX_CLI"], *args], capture_output=True, text=True)
        assert (run.returncode, run.stdout, run.stderr) == (program.returncode, program.stdout, program.stderr), args
    assert run_module("info", str(bad)).stderr == f"{bad}: unknown PSD version 0 (code 305)\n"
    # A program named that is not there is said so, rather than a traceback.
    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["LAMIVEX_SOURCE_DIR"], "python"),
               LAMIVEX_PROGRAM=str(tmp_path / "none"))
    run = subprocess.run([sys.executable, "-m", "lamivex", "info"], capture_output=True, text=True, env=env)
    assert (run.returncode, run.stderr) == (2, f"lamivex: LAMIVEX_PROGRAM names {tmp_path / 'none'}, which is not "
                                               "a program\n")


def test_mode_depth_native_channels_and_every_rgba_type(tmp_path):
    # A 16-bit greyscale document: one layer with transparency, and its merged image.
    width, height = 3, 2
    grey = np.array([[0, 257, 1000], [32768, 65000, 65535]], ">u2")
    alpha = np.array([[65535, 0, 128], [40000, 65535, 1]], ">u2")
    layer = tiny_psd.Layer((0, 0, width, height), b"Grey",
                           [(-1, tiny_psd.raw_channel(alpha.tobytes())), (0, tiny_psd.raw_channel(grey.tobytes()))])
    path = tmp_path / "grey16.psd"
    path.write_bytes(tiny_psd.document(width, height, [layer], [grey.tobytes()], depth=16, color_mode=1))
    with lamivex.open(path) as doc:
        assert (doc.version, doc.color_mode, doc.depth, doc.icc_profile) == (1, lamivex.ColorMode.GRAYSCALE, 16, None)
        planes = doc[0].channels()
        assert sorted(planes) == [-1, 0] and planes[0].dtype == np.uint16
        assert np.array_equal(planes[0], grey) and np.array_equal(planes[-1], alpha)
        [(name, merged)] = doc.merged_channels()
        assert name == "" and np.array_equal(merged, grey)
        wide = doc[0].numpy(dtype=np.uint16)
        assert wide.dtype == np.uint16 and np.array_equal(wide, np.stack([grey, grey, grey, alpha], axis=2))
        narrow = doc[0].numpy()
        assert narrow.dtype == np.uint8
        assert np.array_equal(narrow, ((wide.astype(np.uint32) * 255 + 32767) // 65535).astype(np.uint8))
        floats = doc[0].numpy(dtype=np.float32)
        assert floats.dtype == np.float32 and np.allclose(floats, wide / 65535.0)
        assert np.array_equal(doc.numpy(dtype=np.uint16)[..., 0], grey)
        assert doc.color_note() == ""
        for bad in ({"dtype": np.int16}, {"color": "linear"}):
            with pytest.raises(ValueError):
                doc.numpy(**bad)


def test_cmyk_without_a_profile_says_how_it_was_converted(tmp_path):
    path = tmp_path / "cmyk.psd"
    path.write_bytes(tiny_psd.document(2, 2, [], [tiny_psd.flat(2, 2, v) for v in (0, 255, 255, 255)], color_mode=4))
    with lamivex.open(path) as doc:
        assert doc.color_mode == lamivex.ColorMode.CMYK and doc.depth == 8
        assert "CMYK" in doc.color_note()
        # Stored inverted: 255 is no ink, so cyan 0 (full ink) and nothing else is a cyan.
        red, green, blue, opaque = doc.numpy()[0, 0]
        assert red < 64 and green > 128 and blue > 128 and opaque == 255
