"""lamivex.compat, psd-tools' reading API on the native package, with psd-tools itself as the oracle:
on small documents and on every file of $LAMIVEX_CORPUS and $LAMIVEX_CORPUS2 that both read, the same
tree (classes, kinds, names, boxes, visibility, opacity, blend modes, clipping, masks), the same numpy()
and topil() of every layer and of the merged image, and composite() as the native compositor draws it;
psd-tools' documented examples run with only the import changed; writing raises NotImplementedError and
a document the library refuses raises an error that is both an OSError and a ValueError."""
import glob
import hashlib
import io
import os
import subprocess
import sys

import numpy as np
import pytest

import lamivex
import psd_tree
import tiny_psd
import tree_documents
from lamivex import compat
from lamivex.compat import PSDImage


def corpus_files():
    found = []
    for variable in ("LAMIVEX_CORPUS", "LAMIVEX_CORPUS2"):
        folder = os.environ.get(variable)
        if folder and os.path.isdir(folder):
            found += sorted(glob.glob(os.path.join(folder, "*.psd")) + glob.glob(os.path.join(folder, "*.psb")))
    return found


# ---- the oracle: psd-tools' answers, adjusted only where psd-tools is wrong ---------------------------

def _plain(value):
    """A psd-tools or lamivex.compat value as plain Python values, to compare the two."""
    if hasattr(value, "items"):
        keys = (getattr(key, "value", key) for key in value.keys())
        return {(key.decode("latin-1") if isinstance(key, bytes) else str(key)): _plain(item)
                for key, item in zip(keys, value.values())}
    if hasattr(value, "__iter__") and not isinstance(value, (str, bytes)):
        return [_plain(item) for item in value]
    value = getattr(value, "value", value)
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return round(float(value), 6)
    if isinstance(value, str):
        return value.rstrip("\0")  # psd-tools keeps the NUL some writers end a Unicode string with
    return value


def _features(layer, theirs):
    """What a reader takes from a layer beyond the tree: text, smart object, effects, vector mask."""
    found = {"layer_id": layer.layer_id, "has_vector_mask": layer.has_vector_mask(),
             "has_effects": layer.has_effects(), "has_pixels": None if layer.is_group() else layer.has_pixels()}
    if layer.kind == "type":
        found["text"] = layer.text
        found["engine_dict"] = _plain(layer.engine_dict)
        found["transform"] = _plain(layer.transform)
    if layer.kind == "smartobject":
        so = layer.smart_object
        found["smart_object"] = (so.kind, so.filename, so.filetype, so.unique_id, so.filesize,
                                 hashlib.sha1(so.data).hexdigest() if so.kind == "data" else None, so.is_psd())
    effects = layer.effects
    # psd-tools fails on an effect that stores no opacity (psdtools__layer_comps.psd); its kind is compared.
    found["effects"] = (effects.enabled, _plain(effects.scale),
                        [(type(effect).__name__, effect.enabled, _plain(effect.value.get(b"Opct")))
                         for effect in effects])
    if layer.vector_mask is not None:
        mask = layer.vector_mask
        found["vector_mask"] = (mask.disabled, mask.inverted, mask.not_linked, [round(v, 6) for v in mask.bbox],
                                [(len(path), path.is_closed(), [_plain(knot.anchor) for knot in path])
                                 for path in mask.paths])
    return found


def _theirs_row(layer):
    mask = psd_tree._mask(layer)
    return {
        "class": type(layer).__name__,
        "kind": layer.kind,
        "name": psd_tree._name(layer),
        "bbox": tuple(layer.bbox),
        "visible": layer.visible,
        "is_visible": layer.is_visible(),
        "opacity": layer.opacity,
        # A folder whose divider stores no blend key has none in psd-tools; the record's is the group's.
        "blend_mode": (layer.blend_mode or layer._record.blend_mode).name,
        "clipping_layer": layer.clipping_layer,
        "clip_layers": [psd_tree._name(clipped) for clipped in layer.clip_layers],
        "mask": mask and (mask["bbox"], mask["default_color"], not mask["enabled"]),
        **_features(layer, True),
    }


def _ours_row(layer):
    mask = layer.mask
    return {
        "class": type(layer).__name__,
        "kind": layer.kind,
        "name": layer.name,
        "bbox": layer.bbox,
        "visible": layer.visible,
        "is_visible": layer.is_visible(),
        "opacity": layer.opacity,
        "blend_mode": layer.blend_mode.name,
        "clipping_layer": layer.clipping_layer,
        "clip_layers": [clipped.name for clipped in layer.clip_layers],
        "mask": mask and (mask.bbox, mask.background_color, mask.disabled),
        **_features(layer, False),
    }


def _awaited(theirs, ours):
    """What psd-tools says that the native package does not tell yet, field by field."""
    return set()


def check_tree(path):
    theirs = psd_tree.open_psd(path)
    ours = PSDImage.open(path)
    assert (ours.size, len(ours), ours.viewbox) == (theirs.size, len(theirs), theirs.viewbox)
    pairs = list(zip(theirs.descendants(), ours.descendants()))
    assert len(pairs) == len(list(theirs.descendants())) == len(list(ours.descendants()))
    for their_layer, our_layer in pairs:
        want, got = _theirs_row(their_layer), _ours_row(our_layer)
        excused = _awaited(want, got)
        for field in set(want) - excused:
            assert got[field] == want[field], f"{path}: {want['name']!r}: {field}"
        assert our_layer.is_group() == their_layer.is_group()
        assert (our_layer.parent is ours) == (their_layer.parent is theirs)
    return theirs, ours


def _same_pixels(their_array, our_array, what):
    assert (their_array is None) == (our_array is None), what
    if their_array is None:
        return
    assert our_array.dtype == np.float32, what
    # Layers without a transparency channel: psd-tools gives three channels, the native decode four
    # (alpha 255) until the native API lists a layer's channels.
    if their_array.shape[2] == 3 and our_array.shape[2] == 4:
        assert np.all(our_array[:, :, 3] == 1), what
        our_array = our_array[:, :, :3]
    assert their_array.shape == our_array.shape, what
    assert np.abs(their_array - our_array).max() <= 1 / 255 + 1e-6, what


def check_resources(theirs, ours):
    """The image resources psd-tools readers use: resolution, ICC profile, version information, guides,
    slices, the thumbnail."""
    from psd_tools.constants import Resource
    assert sorted(int(key) for key in ours.image_resources.keys()) == \
        sorted(int(key) for key in theirs.image_resources.keys())
    for key, fields in ((Resource.RESOLUTION_INFO, ("horizontal", "horizontal_unit", "width_unit", "vertical",
                                                    "vertical_unit", "height_unit")),
                        (Resource.VERSION_INFO, ("version", "has_composite", "writer", "reader", "file_version")),
                        (Resource.GRID_AND_GUIDES_INFO, ("version", "horizontal", "vertical"))):
        want, got = theirs.image_resources.get_data(key), ours.image_resources.get_data(key)
        assert (want is None) == (got is None), key
        for field in fields if want is not None else ():
            assert _plain(getattr(got, field)) == _plain(getattr(want, field)), (key, field)
    assert ours.image_resources.get_data(Resource.ICC_PROFILE) == theirs.image_resources.get_data(Resource.ICC_PROFILE)
    slices_theirs, slices_ours = (psd.image_resources.get_data(Resource.SLICES) for psd in (theirs, ours))
    if getattr(slices_theirs, "items", None) is not None and slices_ours.version == 6:
        assert [(s.slice_id, s.name, s.url) for s in slices_ours.items] == \
            [(s.slice_id, s.name, s.url) for s in slices_theirs.items]
    assert ours.has_thumbnail() == theirs.has_thumbnail()
    if theirs.has_thumbnail():
        want, got = theirs.thumbnail(), ours.thumbnail()
        assert (want.size, want.mode) == (got.size, got.mode)
        assert np.array_equal(np.asarray(want), np.asarray(got))


def check_merged(theirs, ours):
    """The stored merged image in every mode and depth: psd-tools' channels, colours and PIL mode, but
    where psd-tools errs. It reads a bitmap's row padding as pixels; it guesses transparency from the
    channel count (the native package follows Photoshop: the layer count's sign or a merged-transparency
    block), so that an RGB document's first alpha channel is taken as transparency and the colour
    "un-matted" with it; and it leaves the white matte in the colour of other modes with transparency
    (the compat layer takes it out in every mode where white is the top of each channel's range)."""
    from psd_tools.api.numpy_io import has_transparency
    from psd_tools.constants import ColorMode
    # psd-tools takes any writer's word that the stored image is blank, the native package Photoshop's.
    if not ours.has_preview():
        assert ours.topil() is None
    if not (theirs.has_preview() and ours.has_preview()):
        return
    transparent = ours._has_transparency()
    if has_transparency(theirs) != transparent:
        return
    mode = theirs.color_mode
    got = ours.numpy()
    assert got.dtype == np.float32 and got.shape[:2] == (theirs.height, theirs.width)
    if mode != ColorMode.BITMAP and not (mode == ColorMode.RGB and theirs.channels > 3 and not transparent):
        want = theirs.numpy()
        if transparent and mode in (ColorMode.GRAYSCALE, ColorMode.CMYK, ColorMode.DUOTONE):
            colors = ColorMode.channels(mode)
            alpha = got[:, :, colors:colors + 1]
            got = got.copy()
            got[:, :, :colors] = got[:, :, :colors] * alpha + (1 - alpha)
        assert want.shape == got.shape
        assert np.abs(want - got).max() <= 1 / 255 + 1e-6
    want_image, got_image = theirs.topil(), ours.topil()
    assert (want_image.mode, want_image.size) == (got_image.mode, got_image.size)
    got = np.asarray(got_image, np.int32)
    if got_image.mode == "LA":
        got = got.copy()
        got[:, :, 0] = (got[:, :, 0] * got[:, :, 1] + 255 * (255 - got[:, :, 1]) + 127) // 255
    assert np.abs(np.asarray(want_image, np.int32) - got).max() <= 1


def check_pixels(theirs, ours):
    check_merged(theirs, ours)
    for their_layer, our_layer in zip(theirs.descendants(), ours.descendants()):
        if their_layer.is_group():
            continue
        what = f"{our_layer.name!r}"
        _same_pixels(their_layer.numpy(), our_layer.numpy(), what)
        their_image, our_image = their_layer.topil(), our_layer.topil()
        assert (their_image is None) == (our_image is None), what
        if their_image is not None:
            ours_array = np.asarray(our_image)
            if their_image.mode == "RGB" and our_image.mode == "RGBA":
                ours_array = ours_array[:, :, :3]
            else:
                assert our_image.mode == their_image.mode, what
            assert np.abs(np.asarray(their_image, np.int16) - ours_array).max() <= 1, what


# ---- small documents ---------------------------------------------------------------------------------

@pytest.fixture(scope="module")
def small_documents(tmp_path_factory):
    import documents  # tests/interop: documents written by psd-tools and ImageMagick
    folder = tmp_path_factory.mktemp("compat")
    groups = folder / "groups.psd"
    groups.write_bytes(tree_documents.groups_document())
    return [str(groups), documents.psdtools_document(str(folder), "layers"),
            documents.psdtools_tree_document(str(folder), "tree"),
            documents.imagemagick_document(str(folder), "magick", "rle")]


def test_small_documents_against_psd_tools(small_documents, sample):
    for path in small_documents + [sample]:
        theirs, ours = check_tree(path)
        check_pixels(theirs, ours)


def _mode_document(color_mode, depth, colors):
    """One layer (transparency and colours, raw) over a stored merged image, at depth, in samples of
    every value the depth can hold."""
    width, height = 7, 5
    random = np.random.default_rng(color_mode * 100 + depth)
    kind = {8: ">u1", 16: ">u2", 32: ">f4"}[depth]

    def plane(w, h):
        if depth == 32:
            return random.random((h, w), np.float32).astype(kind).tobytes()
        return random.integers(0, 2 ** depth, (h, w)).astype(kind).tobytes()

    layer = tiny_psd.Layer((1, 1, 6, 4), b"Inks", [(k, tiny_psd.raw_channel(plane(5, 3))) for k in [-1, *range(colors)]])
    return tiny_psd.document(width, height, [layer], [plane(width, height) for _ in range(colors)], depth=depth,
                             color_mode=color_mode)


@pytest.mark.parametrize("color_mode, depth, colors", [(1, 8, 1), (1, 16, 1), (4, 8, 4), (4, 16, 4), (3, 16, 3),
                                                      (3, 32, 3), (9, 8, 3), (9, 16, 3), (1, 32, 1)])
def test_modes_and_depths_against_psd_tools(color_mode, depth, colors, tmp_path):
    path = tmp_path / "modes.psd"
    path.write_bytes(_mode_document(color_mode, depth, colors))
    theirs, ours = check_tree(str(path))
    check_pixels(theirs, ours)
    assert (ours.color_mode, ours.depth, ours.version) == (color_mode, depth, 1)
    layer = ours[0]
    assert layer.numpy().shape == (3, 5, 1 + colors if color_mode != 3 else 4)
    assert layer.topil().mode == {1: "LA", 3: "RGBA", 4: "CMYK", 9: "LAB"}[color_mode]
    assert ours.topil().mode == {1: "L", 3: "RGB", 4: "CMYK", 9: "LAB"}[color_mode]


@pytest.mark.parametrize("path", corpus_files() or [""], ids=os.path.basename)
def test_corpus_against_psd_tools(path):
    if not path:
        pytest.skip("neither LAMIVEX_CORPUS nor LAMIVEX_CORPUS2 is set to a folder of PSD files")
    try:
        psd_tree.open_psd(path)
    except Exception as error:  # noqa: BLE001 - psd-tools cannot judge a file it cannot read
        pytest.skip(f"psd-tools cannot read it ({type(error).__name__})")
    try:
        lamivex.open(path).close()
    except lamivex.LamivexError as refused:
        pytest.skip(f"the library refuses it: {refused}")
    theirs, ours = check_tree(path)
    check_pixels(theirs, ours)
    check_resources(theirs, ours)
    # The compositor's own drawing, unchanged: the compat composite is the native one, in every mode and
    # depth.
    native = lamivex.open(path)
    drawn = ours.composite(force=True)
    expected = native.composite().numpy()
    got = np.asarray(drawn.convert("RGBA"))
    visible = expected[:, :, 3] > 0
    assert np.array_equal(got[:, :, 3], expected[:, :, 3])
    assert np.array_equal(got[visible], expected[visible])


# ---- psd-tools' documented examples, with only the import changed -----------------------------------

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "psd_tools_examples")


def _run_example(script, document, folder, compat_import):
    code = open(os.path.join(EXAMPLES, script), encoding="utf-8").read()
    if compat_import:
        code = code.replace("from psd_tools import ", "from lamivex.compat import ")
        code = code.replace("from psd_tools.constants import ", "from lamivex.compat import ")
        assert "psd_tools" not in code.replace("# psd-tools", "")
    folder.mkdir()
    path = folder / script
    path.write_text(code, encoding="utf-8")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    result = subprocess.run([sys.executable, "-W", "ignore", str(path), document, str(folder)], capture_output=True,
                            text=True, env=env, cwd=folder)
    assert result.returncode == 0, result.stderr
    return result.stdout


def _example_documents(sample):
    chosen = [sample]
    for variable, name in (("LAMIVEX_CORPUS", "psdtools__clipping-mask.psd"),
                           ("LAMIVEX_CORPUS", "psdtools__masks.psd"), ("LAMIVEX_CORPUS", "psdtools__hidden-groups.psd")):
        folder = os.environ.get(variable)
        if folder and os.path.isfile(os.path.join(folder, name)):
            chosen.append(os.path.join(folder, name))
    return chosen


@pytest.mark.parametrize("script", sorted(name for name in os.listdir(EXAMPLES) if name.endswith(".py")))
def test_psd_tools_examples_run_unchanged(script, sample, tmp_path):
    for n, document in enumerate(_example_documents(sample)):
        theirs = _run_example(script, document, tmp_path / f"theirs{n}", compat_import=False)
        ours = _run_example(script, document, tmp_path / f"ours{n}", compat_import=True)
        assert ours == theirs, f"{script} on {document}"


# ---- behaviour -----------------------------------------------------------------------------------

def test_composite_keywords(sample):
    psd = PSDImage.open(sample)
    native = lamivex.open(sample)
    # Without force, a layer filter or ignore_preview, psd-tools gives the stored merged image.
    assert np.array_equal(np.asarray(psd.composite()), np.asarray(psd.topil()))
    assert psd.composite().mode == "RGB"
    drawn = np.asarray(psd.composite(force=True))
    assert np.array_equal(drawn, native.composite().numpy())
    # A document without transparency whose stored image stands for it comes back as "RGB".
    assert psd.composite(ignore_preview=True).mode == "RGB"
    # layer_filter chooses layers and groups whatever their own visibility: here every layer, the hidden
    # note included, but the sun.
    chosen = psd.composite(layer_filter=lambda layer: layer.name != "Sun")
    expected = native.composite(hide=["Sun"], show=["Hidden note"]).numpy()
    assert np.array_equal(np.asarray(chosen), expected[:, :, :3])
    # viewport: a box of the canvas, transparent where it reaches past it.
    part = np.asarray(psd.composite(viewport=(150, -5, 170, 10), force=True))
    assert part.shape == (15, 20, 4)
    assert np.array_equal(part[5:, :10], drawn[:10, 150:])
    assert not part[:5, :, 3].any() and not part[5:, 10:, 3].any()
    # color and alpha: the backdrop. Transparent pixels take color; alpha 1 flattens onto it.
    hills = psd[1]
    alone = np.asarray(hills.composite(color=(1.0, 0.0, 0.0)))
    assert alone.shape == (65, 160, 4)
    clear = alone[:, :, 3] == 0
    assert clear.any() and np.all(alone[clear][:, :3] == (255, 0, 0))
    flat = np.asarray(hills.composite(color=(0.0, 0.0, 1.0), alpha=1.0))
    assert np.all(flat[:, :, 3] == 255) and np.all(flat[clear][:, :3] == (0, 0, 255))


def test_layer_composite_is_the_layer_alone(sample):
    psd = PSDImage.open(sample)
    native = lamivex.open(sample)
    sun = psd.find("Sun")
    image = np.asarray(sun.composite())
    canvas = native.composite(show=["Sun"], hide=[layer for layer in native.layers if layer.name != "Sun"]).numpy()
    # Its own box (80 x 80, partly past the canvas), the part off the canvas transparent.
    assert image.shape == (80, 80, 4)
    on_canvas, drawn = image[32:, :52], canvas[:48, 108:]
    assert np.array_equal(on_canvas[:, :, 3], drawn[:, :, 3])
    assert np.array_equal(on_canvas[drawn[:, :, 3] > 0], drawn[drawn[:, :, 3] > 0])
    assert not image[:32, :, 3].any() and not image[:, 52:, 3].any()
    # A hidden layer draws nothing: composite()'s default filter is is_visible(), as in psd-tools.
    assert not np.asarray(psd.find("Hidden note").composite())[:, :, 3].any()
    assert np.asarray(psd.find("Hidden note").composite(layer_filter=lambda layer: True))[:, :, 3].any()


def test_find_and_findall(small_documents):
    psd = PSDImage.open(small_documents[0])
    deep = psd.find("Deep")
    assert deep is not None and deep.parent.name == "Inner" and deep.parent.parent.name == "Outer"
    assert psd.find("no such layer") is None
    assert [layer.name for layer in psd.findall("Deep")] == ["Deep"]
    assert psd[1].find("Deep") is deep and psd[0].is_group() is False


def test_opening_from_a_file_object_and_closing(sample):
    with open(sample, "rb") as f:
        psd = PSDImage.open(f)
    assert [layer.name for layer in psd] == [layer.name for layer in PSDImage.open(sample)]
    psd.close()
    with pytest.raises(OSError) as closed:
        psd[0].topil()
    assert closed.value.code == 309
    with pytest.raises(TypeError):
        PSDImage.open(sample, no_such_option=True)
    assert PSDImage.open(sample, encoding="macroman").size == (160, 120)


def test_writing_and_editing_say_so(sample):
    psd = PSDImage.open(sample)
    layer = psd[1]
    for attempt in (lambda: psd.save("out.psd"), lambda: PSDImage.new("RGB", (4, 4)),
                    lambda: PSDImage.frompil(None), lambda: setattr(layer, "name", "x"),
                    lambda: setattr(layer, "visible", False), lambda: setattr(layer, "opacity", 3),
                    lambda: setattr(layer, "blend_mode", compat.BlendMode.SCREEN),
                    lambda: setattr(layer, "offset", (1, 2)), lambda: psd.append(layer),
                    lambda: psd.__delitem__(0), lambda: setattr(layer, "clipping_layer", True)):
        with pytest.raises(NotImplementedError, match="lamivex.compat reads documents"):
            attempt()


@pytest.mark.parametrize("data, code", [
    (b"", 312), (b"not a picture\n", 312), (b"\x89PNG\r\n\x1a\n" + bytes(40), 312),
    (tiny_psd.document(4, 4, [], [tiny_psd.flat(4, 4, 1)] * 3)[:30], 303),
    (tiny_psd.document(4, 4, [], [tiny_psd.flat(4, 4, 1)] * 3, color_mode=4), None),
])
def test_refusals_are_what_psd_tools_users_catch(data, code, tmp_path):
    path = tmp_path / "document.psd"
    path.write_bytes(data)
    opened = None
    for source in (str(path), io.BytesIO(data)):
        try:
            opened = PSDImage.open(source)
        except (OSError, ValueError) as error:  # what psd-tools and PIL users catch
            assert isinstance(error, OSError) and isinstance(error, ValueError)
            assert isinstance(error, lamivex.LamivexError) and error.code and error.message in str(error)
            assert code is None or error.code == code
        else:
            assert code is None, "a damaged document opened"
    with pytest.raises(FileNotFoundError):
        PSDImage.open(str(tmp_path / "missing.psd"))
    del opened


def test_kinds_classes_and_constants(small_documents):
    psd = PSDImage.open(small_documents[0])
    assert psd.kind == "psdimage" and psd.name == "Root" and psd.parent is None
    assert isinstance(psd.color_mode, compat.ColorMode) and psd.color_mode == compat.ColorMode.RGB
    assert (psd.depth, psd.version) == (8, 1)
    outer = psd.find("Outer")
    assert isinstance(outer, compat.Group) and outer.kind == "group" and outer.is_group()
    assert outer.blend_mode == compat.BlendMode.NORMAL and outer.blend_mode == b"norm"
    assert psd.find("Inner").blend_mode is compat.BlendMode.PASS_THROUGH
    masked = psd.find(tree_documents.LONG_NAME)
    assert isinstance(masked, compat.PixelLayer) and masked.kind == "pixel"
    assert masked.mask.bbox == (14, 0, 22, 6) and masked.mask.background_color == 255
    assert masked.mask.parameters.user_mask_density == 200 and masked.mask.parameters.user_mask_feather == 2.5
    assert masked.numpy("mask").shape == (6, 8, 1) and masked.mask.topil().mode == "L"
