"""The C++ compositor (LamivexDoc_Composite) against the reference compositor, pixel for pixel: on every
document the reference's own tests composite, on random documents that use every blend mode, opacity,
fill, transparency shapes, clipping, nested isolated and pass-through groups, masks with density and
feather, hidden layers and the hide/show/group options, and on every real file of the corpus
($LAMIVEX_CORPUS; skipped without it) and each of its groups, with the adjustment layers and the
layers with effects (which only the C++ compositor draws) hidden in both; where a file has none, the
C++ report must also agree with the reference on whether it can only approximate the file.

$LAMIVEX_DOC_LIBRARY names liblamivexdoc (CTest sets it); without it these tests are skipped.
"""
import inspect
import os
import random
import sys
import tempfile

import numpy as np
import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_corpus  # noqa: E402
import cppcomposite  # noqa: E402
import psdcomposite  # noqa: E402
import psddocument  # noqa: E402
import psdwriter  # noqa: E402
import test_psdcomposite  # noqa: E402

LIBRARY = os.environ.get("LAMIVEX_DOC_LIBRARY")
CORPUS = os.environ.get("LAMIVEX_CORPUS")
pytestmark = pytest.mark.skipif(not LIBRARY, reason="LAMIVEX_DOC_LIBRARY is not set")

REFERENCE_COMPOSITE = psdcomposite.composite


@pytest.fixture(scope="module")
def lib():
    return cppcomposite.load(LIBRARY)


def cpp_of(lib, doc, hidden=(), shown=(), group=None):
    """The C++ composite of a synthetic document, written as a PSD file first."""
    data, indexes = psdwriter.write(doc)

    def mapped(indices):
        # The reference's hide/show name record indices, which the synthetic tests set on their nodes.
        return [indexes[id(n)] for n in psddocument.walk(doc.root) if n.index in set(indices)]

    return cppcomposite.composite(lib, data, hide=mapped(hidden), show=mapped(shown),
                                  group=indexes[id(group)] if group is not None else None)[0]


# ---- the reference's own synthetic documents ---------------------------------------------------------

REFERENCE_TESTS = [name for name, f in inspect.getmembers(test_psdcomposite, inspect.isfunction)
                   if name.startswith("test_") and "key" not in inspect.signature(f).parameters]


@pytest.mark.parametrize("name", REFERENCE_TESTS)
def test_the_reference_tests_documents(lib, name, monkeypatch):
    compared = []

    def both(doc, hidden=(), shown=(), group=None):
        ours = REFERENCE_COMPOSITE(doc, hidden, shown, group)
        theirs = cpp_of(lib, doc, hidden, shown, group)
        np.testing.assert_array_equal(theirs, ours)
        compared.append(doc)
        return ours

    monkeypatch.setattr(test_psdcomposite.pc, "composite", both)
    getattr(test_psdcomposite, name)()
    if not compared:
        pytest.skip("composites no document")


# ---- random documents --------------------------------------------------------------------------------

KEYS = sorted(psdcomposite.BLEND)  # psd-tools refuses keys it does not know


def random_pixels(rng, h, w):
    rgba = rng.integers(0, 256, (h, w, 4), dtype=np.uint8)
    style = rng.integers(0, 4)
    if style == 0:
        rgba[..., 3] = 255
    elif style == 1:
        rgba[..., 3] = rng.choice([0, 255], (h, w))
    return rgba


def random_mask(rng, width, height):
    l, t = int(rng.integers(-3, width)), int(rng.integers(-3, height))
    w, h = int(rng.integers(0, width + 3)), int(rng.integers(0, height + 3))
    mask = psddocument.Mask(rng.integers(0, 256, (h, w), dtype=np.uint8), (l, t, l + w, t + h),
                            int(rng.choice([0, 255])), bool(rng.random() < 0.15))
    if rng.random() < 0.3:
        mask.density = int(rng.integers(0, 256))
    if rng.random() < 0.25:
        mask.feather = float(rng.choice([0.4, 1.0, 1.7, 2.5]))
    return mask


def random_node(rng, width, height, depth):
    node = psddocument.Node()
    node.opacity = int(rng.choice([255, 255, 0, 128, int(rng.integers(0, 256))]))
    node.fill = int(rng.choice([255, 255, 255, 0, 51, int(rng.integers(0, 256))]))
    node.clipping = bool(rng.random() < 0.3)
    node.hidden = bool(rng.random() < 0.1)
    node.transparency_shapes = bool(rng.random() < 0.8)
    if rng.random() < 0.25:
        node.mask = random_mask(rng, width, height)
    if depth < 3 and rng.random() < 0.3:
        node.is_group = True
        node.blend = b"pass" if rng.random() < 0.5 else KEYS[int(rng.integers(0, len(KEYS)))]
        node.children = [random_node(rng, width, height, depth + 1) for _ in range(int(rng.integers(0, 5)))]
        return node
    node.blend = KEYS[int(rng.integers(0, len(KEYS)))]
    l, t = int(rng.integers(-4, width)), int(rng.integers(-4, height))
    w, h = int(rng.integers(1, width + 4)), int(rng.integers(1, height + 4))
    node.rect = (l, t, l + w, t + h)
    node.rgba = random_pixels(rng, h, w)
    return node


def random_document(seed):
    rng = np.random.default_rng(seed)
    doc = psddocument.Document()
    doc.width, doc.height = int(rng.integers(1, 14)), int(rng.integers(1, 11))
    doc.root = [random_node(rng, doc.width, doc.height, 0) for _ in range(int(rng.integers(1, 7)))]
    return doc


@pytest.mark.parametrize("seed", range(400))
def test_random_documents(lib, seed):
    doc = random_document(seed)
    data, indexes = psdwriter.write(doc)
    with tempfile.NamedTemporaryFile(suffix=".psd") as f:
        f.write(data)
        f.flush()
        read = psddocument.read(f.name)  # the reference reads the file as psd-tools parses it
    nodes = list(psddocument.walk(read.root))
    ours = psdcomposite.composite(read)
    theirs, _ = cppcomposite.composite(lib, data)
    np.testing.assert_array_equal(theirs, ours)

    # Options: hide and show some, composite each group alone, in BGRA on a background.
    rng = random.Random(seed)
    hidden = [n.index for n in nodes if rng.random() < 0.2]
    shown = [n.index for n in nodes if rng.random() < 0.3]
    ours = psdcomposite.composite(read, hidden, shown)
    to_doc = [cppcomposite.document_index(read, i) for i in range(len(read.layers))]
    theirs, _ = cppcomposite.composite(lib, data, hide=[to_doc[i] for i in hidden],
                                       show=[to_doc[i] for i in shown])
    np.testing.assert_array_equal(theirs, ours)
    for group in (n for n in nodes if n.is_group):
        ours = psdcomposite.composite(read, group=group)
        theirs, _ = cppcomposite.composite(lib, data, group=to_doc[group.index])
        np.testing.assert_array_equal(theirs, ours)
    colour = (rng.randrange(256), rng.randrange(256), rng.randrange(256))
    ours = psdcomposite.matte(psdcomposite.composite(read), colour)
    theirs, _ = cppcomposite.composite(lib, data, order=cppcomposite.BGRA, background=colour)
    np.testing.assert_array_equal(theirs[..., 2::-1], ours)
    assert (theirs[..., 3] == 255).all()


# ---- the corpus ----------------------------------------------------------------------------------------

def corpus_files():
    if not CORPUS or not os.path.isdir(CORPUS):
        return []
    return sorted(n for n in os.listdir(CORPUS) if n.lower().endswith(".psd")
                  and check_corpus.skip_reason(os.path.join(CORPUS, n)) is None)


@pytest.mark.skipif(not CORPUS, reason="LAMIVEX_CORPUS is not set")
@pytest.mark.parametrize("name", corpus_files())
def test_corpus_files(lib, name):
    path = os.path.join(CORPUS, name)
    try:
        doc = psddocument.read(path)
    except Exception:
        pytest.skip("psd-tools cannot read it")
    if doc.uses_zip:
        pytest.skip("ZIP-compressed layers: the library refuses them")
    with open(path, "rb") as f:
        data = f.read()
    # Adjustment layers and layer effects are drawn by the C++ compositor alone (the reference
    # composites what the file stores): both composite the rest with those layers hidden.
    hidden = [n.index for n in psddocument.walk(doc.root)
              if not n.is_group and (n.uses(psddocument.ADJUSTMENT_KEYS) or n.effects)]
    hide = [cppcomposite.document_index(doc, i) for i in hidden]
    theirs, report = cppcomposite.composite(lib, data, hide=hide)
    # The library draws fills, shapes and vector masks completely: it is exact wherever the reference
    # is, and may be where the reference composites stored pixels it counts as an approximation.
    if not hidden and not psddocument.approximations(doc):
        assert not report.approximate(), report.summary
    if psddocument.described(doc):
        pytest.skip("the library draws what the file describes (%s): measured against Photoshop's image"
                    % ", ".join(sorted(psddocument.described(doc))))
    np.testing.assert_array_equal(theirs, psdcomposite.composite(doc, hidden))
    for group in (n for n in psddocument.walk(doc.root) if n.is_group):
        theirs, _ = cppcomposite.composite(lib, data, hide=hide,
                                           group=cppcomposite.document_index(doc, group.index))
        np.testing.assert_array_equal(theirs, psdcomposite.composite(doc, hidden, group=group),
                                      err_msg=group.name)
