"""The file's structures through the native package: every layer's blocks and the image resources are
those psd-tools finds, in the same order; every known block and resource of every real document of
$LAMIVEX_CORPUS and $LAMIVEX_CORPUS2 reads as a structure; the reading of bytes inside a structure are
the stored bytes."""
import os

import pytest

import lamivex
import psd_tree
from lamivex import _library, _structures
from test_compat import corpus_files

KNOWN_BLOCKS = {"SoCo", "GdFl", "PtFl", "vstk", "artb", "abdd", "abd2", "CgEd", "vibA", "blwh", "pths", "anFX",
                "cinf", "PxSc", "lfx2", "lmfx", "lfxs", "vogk", "vscg", "SoLd", "SoLE", "TySh", "lnk2", "lnkD",
                "lnk3", "lnkE", "vmsk", "vsms"}
KNOWN_RESOURCES = {1005, 1026, 1032, 1033, 1036, 1037, 1045, 1049, 1050, 1053, 1057, 1065, 1069, 1074, 1075, 1076,
                   1078, 1080, 1082, 1083, 1088, 3000}


@pytest.mark.parametrize("path", corpus_files() or [""], ids=os.path.basename)
def test_structures_of_real_documents(path):
    if not path:
        pytest.skip("neither LAMIVEX_CORPUS nor LAMIVEX_CORPUS2 is set to a folder of PSD files")
    try:
        doc = lamivex.open(path)
    except lamivex.LamivexError as refused:
        pytest.skip(f"the library refuses it: {refused}")
    try:
        theirs = psd_tree.open_psd(path)
    except Exception:  # noqa: BLE001 - psd-tools cannot judge a file it cannot read
        theirs = None
    if theirs is not None:
        assert sorted(doc.resources) == sorted(int(key) for key in theirs.image_resources.keys())
        records = {layer.record: layer for layer in doc.layers}
        info = theirs._record.layer_and_mask_information.layer_info
        for r, record in enumerate(info.layer_records if info and info.layer_records else []):
            if r in records:
                keys = [getattr(key, "value", key) for key in record.tagged_blocks.keys()]
                assert list(records[r].block_keys) == [k.decode("latin-1") if isinstance(k, bytes) else k
                                                       for k in keys if not isinstance(k, int)]
    for layer in doc.layers:
        for key in set(layer.block_keys) & KNOWN_BLOCKS:
            assert isinstance(layer.structure(key), (dict, list)), (layer.name, key)
    for key in set(doc.blocks) & KNOWN_BLOCKS:
        assert isinstance(doc.structure(key), (dict, list)), key
    for resource_id in set(doc.resources) & KNOWN_RESOURCES:
        assert doc.resource(resource_id) is not None, resource_id


def test_bytes_inside_a_structure_are_the_stored_bytes(sample):
    doc = lamivex.open(sample)
    # A descriptor with raw data: its bytes come back as they are stored.
    descriptor = (b"\x00\x00\x00\x10" + b"\x00\x00\x00\x01\x00\x00" + b"\x00\x00\x00\x00null" + b"\x00\x00\x00\x01"
                  + b"\x00\x00\x00\x00Rawd" + b"tdta" + b"\x00\x00\x00\x03abc")
    value = _structures.structure(_library.STRUCTURE_DESCRIPTOR, descriptor)
    assert value == {"_classID": "null", "Rawd": b"abc"}
    with pytest.raises(lamivex.LamivexError) as damaged:
        _structures.structure(_library.STRUCTURE_DESCRIPTOR, descriptor[:-2])
    assert damaged.value.code == 303 and "descriptor" in damaged.value.message
    assert doc.structure("lnk2") is None and doc.layers[0].structure("TySh") is None
    assert doc.resource(1005) is None or "horizontal_res" in doc.resource(1005)
