"""doc.composite() and group.composite(): the same bytes and report as the C interface's
LamivexDoc_Composite for every option (a C program, lamivex_composite_helper, composites the same files),
layers named by object, index or name, the result's forms (numpy, PIL, pickled), and failures."""
import glob
import os
import pickle
import subprocess

import numpy as np
import pytest

import lamivex
import tiny_psd
import tree_documents
from test_errors import W, H, corrupt_rle_layer, layer

# tree_documents' indexes: 0 Background, 1 A, 2 Deep, 3 Inner (hidden, pass-through), 4 the long name,
# 5 Outer, 6 "Верх 👽", 7 "Café über", 8 "Café naïve".
INNER, OUTER = 3, 5


def c_composite(path, hide=(), show=(), group=None, background=None):
    """The C interface's composite: (code, report counts and summary, or the message; the pixels)."""
    args = [os.environ["LAMIVEX_COMPOSITE_HELPER"], str(path)]
    args += [word for index in hide for word in ("hide", str(index))]
    args += [word for index in show for word in ("show", str(index))]
    if group is not None:
        args += ["group", str(group)]
    if background is not None:
        args += ["background", *map(str, background)]
    output = subprocess.run(args, check=True, capture_output=True).stdout
    line, pixels = output.split(b"\n", 1)
    code, rest = line.decode("utf-8").split(" ", 1)
    if code != "0":
        return int(code), rest, None
    fields = rest.split(" ", 12)
    return 0, tuple(int(count) for count in fields[:12]) + (fields[12],), pixels


def assert_same_as_c(doc, path, **options):
    """doc.composite(**options) against the helper given the same options as indexes."""
    def indexes(value):
        return [item.index if isinstance(item, lamivex.Layer) else item for item in value]

    code, report, pixels = c_composite(path, indexes(options.get("hide", ())), indexes(options.get("show", ())),
                                       options["group"].index if isinstance(options.get("group"), lamivex.Layer)
                                       else options.get("group"), options.get("background"))
    if code != 0:
        # Both interfaces refuse alike (the composite of a mode or depth the compositor does not draw).
        with pytest.raises(lamivex.LamivexError) as refused:
            doc.composite(**options)
        assert (refused.value.code, refused.value.message) == (code, report)
        return None
    result = doc.composite(**options)
    array = result.numpy()
    assert array.shape == (doc.height, doc.width, 4) and array.dtype == np.uint8 and array.flags.c_contiguous
    assert array.tobytes() == pixels
    assert tuple(result.report) == report
    return result


@pytest.fixture()
def tree(tmp_path):
    path = tmp_path / "groups.psd"
    path.write_bytes(tree_documents.groups_document())
    with lamivex.open(path) as doc:
        yield doc, path


def test_the_sample_equals_its_stored_merged_image_and_the_c_interface(sample):
    with lamivex.open(sample) as doc:
        result = assert_same_as_c(doc, sample)
        assert result.report.exact and result.report.layers_drawn == 4 and result.background is None
        assert result.report.summary == "exact: the file holds everything that was drawn"
        # The sample's stored merged image is on white: the composite on white is the same image.
        assert np.array_equal(assert_same_as_c(doc, sample, background=(255, 255, 255)).numpy(), doc.numpy())
        shown = assert_same_as_c(doc, sample, show=[doc[4]])
        assert shown.report.layers_drawn == 5 and not np.array_equal(shown.numpy(), result.numpy())
        assert_same_as_c(doc, sample, hide=[0, 2], background=(12, 200, 99))


@pytest.mark.parametrize("options", [
    {"hide": [OUTER]},
    {"show": [INNER]},  # a hidden group shown: its layer is drawn
    {"show": [2]},  # a layer shown inside a hidden group stays hidden
    {"hide": [1], "show": [1]},  # in both: hidden
    {"group": OUTER},
    {"group": INNER},  # a hidden group asked for is composited
    {"group": OUTER, "hide": [1], "show": [INNER], "background": (0, 0, 255)},
    {"background": (255, 255, 255)},
], ids=repr)
def test_options_give_the_c_interfaces_bytes(tree, options):
    doc, path = tree
    assert_same_as_c(doc, path, **options)


def test_layers_by_object_index_or_name(tree):
    doc, path = tree
    outer, deep = doc.layers[OUTER], doc.layers[2]
    by_index = doc.composite(hide=[OUTER, 7], show=[INNER])
    for hide, show in ([outer, "Café über"], "Inner"), (["Outer", doc.layers[7]], [doc.layers[INNER]]), \
            ((x for x in (OUTER, np.int64(7))), INNER):
        assert np.array_equal(doc.composite(hide=hide, show=show).numpy(), by_index.numpy())
    # One reference alone, not in a list; a name takes every layer of that name.
    assert np.array_equal(doc.composite(hide=outer).numpy(), doc.composite(hide=[OUTER]).numpy())
    assert np.array_equal(doc.composite(group="Outer").numpy(), doc.composite(group=outer).numpy())
    assert np.array_equal(outer.composite(background=(1, 2, 3)).numpy(),
                          doc.composite(group=OUTER, background=(1, 2, 3)).numpy())
    assert np.array_equal(outer.composite(hide=[1]).numpy(), doc.composite(group=OUTER, hide=[1]).numpy())
    assert outer.numpy() is None and outer.topil() is None  # a group stores no pixels, as psd-tools says
    assert deep.is_visible() is False


def test_a_name_takes_every_layer_of_that_name(tmp_path):
    twins = [tiny_psd.Layer((i, 0, i + 4, 4), b"Twin", [(c, tiny_psd.raw_channel(tiny_psd.flat(4, 4, 60 * i + 20)))
                                                         for c in (-1, 0, 1, 2)]) for i in range(3)]
    path = tmp_path / "twins.psd"
    path.write_bytes(tiny_psd.document(8, 4, twins, [tiny_psd.flat(8, 4, 0)] * 3))
    with lamivex.open(path) as doc:
        assert doc.composite(hide="Twin").report.layers_drawn == 0
        assert not doc.composite(hide="Twin").numpy()[:, :, 3].any()
        with pytest.raises(ValueError, match="groups are named"):
            doc.composite(group="Twin")


def test_what_the_file_cannot_hold_is_reported(tmp_path):
    dissolve = layer(name=b"Grain")
    dissolve.blend = b"diss"
    path = tmp_path / "dissolve.psd"
    path.write_bytes(tiny_psd.document(W, H, [layer(), dissolve], [tiny_psd.ramp(W, H, k) for k in range(3)]))
    with lamivex.open(path) as doc:
        report = assert_same_as_c(doc, path).report
    assert (report.layers_drawn, report.dissolves, report.exact) == (2, 1, False)
    assert report.summary.startswith("approximate: 1 ")


@pytest.mark.parametrize("arguments, error", [
    ({"hide": [99]}, lamivex.BadIndexError),
    ({"show": -1}, lamivex.BadIndexError),  # indexes are the library's: no counting from the end
    ({"group": 0}, lamivex.InvalidArgumentError),  # a layer, not a group
    ({"group": "Nothing"}, ValueError),
    ({"hide": "Nothing"}, ValueError),
    ({"hide": [2**40]}, ValueError),
    ({"hide": [True]}, TypeError),
    ({"show": [1.0]}, TypeError),
    ({"background": (255, 255)}, ValueError),
    ({"background": (0, 0, 256)}, ValueError),
    ({"background": "white"}, ValueError),
], ids=repr)
def test_wrong_arguments(tree, arguments, error):
    doc, path = tree
    with pytest.raises(error) as raised:
        doc.composite(**arguments)
    if isinstance(raised.value, lamivex.LamivexError):
        as_list = {key: value if isinstance(value, list) else [value]
                   for key, value in arguments.items() if key in ("hide", "show")}
        code, message, _ = c_composite(path, **dict(arguments, **as_list))
        assert (raised.value.code, raised.value.message) == (code, message)


def test_a_layer_of_another_document_is_refused(tree, sample):
    doc, _ = tree
    with lamivex.open(sample) as other:
        with pytest.raises(ValueError, match="another document"):
            doc.composite(hide=other[0])
        with pytest.raises(ValueError, match="another document"):
            doc.composite(group=other[0])


def test_a_damaged_layer_fails_with_its_name_and_the_document_stays_usable(tmp_path):
    path = tmp_path / "broken.psd"
    path.write_bytes(tiny_psd.document(W, H, [layer(), corrupt_rle_layer()], [tiny_psd.ramp(W, H, k) for k in range(3)]))
    with lamivex.open(path) as doc:
        with pytest.raises(lamivex.CorruptRLEError) as raised:
            doc.composite()
        assert 'layer 1 "Broken"' in raised.value.message and raised.value.path == path
        assert (raised.value.code, raised.value.message) == c_composite(path)[:2]
        # Hidden, it is not read at all.
        assert assert_same_as_c(doc, path, hide=[1]).report.layers_drawn == 1
    with pytest.raises(lamivex.NotOpenError):
        doc.composite()


def test_the_result_as_array_pil_and_pickle(sample):
    with lamivex.open(sample) as doc:
        result = doc.composite(hide="Sun")
        matted = doc.composite(background=(255, 0, 0))
    array = result.numpy()
    assert np.asarray(result) is array and result.shape == (120, 160, 4)
    assert np.asarray(result, dtype=np.float32).dtype == np.float32
    image = result.topil()
    assert (image.mode, image.size) == ("RGBA", (160, 120)) and np.array_equal(np.asarray(image), array)
    opaque = matted.topil()
    assert opaque.mode == "RGB" and np.array_equal(np.asarray(opaque), matted.numpy()[:, :, :3])
    assert (matted.numpy()[:, :, 3] == 255).all() and matted.background == (255, 0, 0)
    copy = pickle.loads(pickle.dumps(result))
    assert np.array_equal(copy.numpy(), array) and copy.report == result.report and copy.background is None
    assert repr(result) == "<lamivex.Composite 160 x 120, exact: the file holds everything that was drawn>"


def corpus_files():
    corpus = os.environ.get("LAMIVEX_CORPUS")
    return sorted(glob.glob(os.path.join(corpus, "*.psd"))) if corpus and os.path.isdir(corpus) else []


@pytest.mark.skipif(not corpus_files(), reason="LAMIVEX_CORPUS is not set to a directory of PSD files")
def test_every_corpus_document_gives_the_c_interfaces_bytes():
    compared = 0
    for path in corpus_files():
        try:
            doc = lamivex.open(path)
        except lamivex.LamivexError as refused:
            assert c_composite(path)[:2] == (refused.code, refused.message)
            continue
        with doc:
            assert_same_as_c(doc, path)
            assert_same_as_c(doc, path, background=(255, 255, 255))
            groups = [layer for layer in doc.layers if layer.is_group()]
            if groups:
                assert_same_as_c(doc, path, group=groups[-1], hide=[groups[0]])
            compared += 1
    assert compared >= 40


def test_a_layer_composited_alone_is_the_document_with_only_that_layer_shown(sample):
    """layer.composite() (LamivexDoc_RenderLayer) over its bbox: what the document's composite gives with
    every other layer hidden and this one shown, hidden ones too; its report says what was drawn."""
    with lamivex.open(sample) as doc:
        for one in doc.descendants():
            result = one.composite()
            left, top, right, bottom = result.bbox
            others = [other for other in doc.descendants() if other is not one]
            whole = doc.composite(hide=others, show=[one]).numpy()
            assert np.array_equal(result.numpy(), whole[top:bottom, left:right]), one.name
            assert result.report.layers_drawn == 1 and result.report.exact
        matted = next(iter(doc.descendants())).composite(background=(1, 2, 3))
        assert (matted.numpy()[:, :, 3] == 255).all() and matted.topil().mode == "RGB"
    with pytest.raises(lamivex.NotOpenError):
        one.composite()
