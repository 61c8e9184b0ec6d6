"""Documents of every mode and depth in the corpora ($LAMIVEX_CORPUS, $LAMIVEX_CORPUS2) against psd-tools
and Photoshop:
- every channel of every layer, as a native plane, equals psd-tools' raw channel data;
- the merged image's RGBA of greyscale, indexed, bitmap and 16-bit RGB documents is within 1 of
  psd-tools' topil() (32-bit documents are left out: psd-tools gives their linear values without the
  sRGB curve);
- the merged image of a CMYK document is within 2 of the .png beside it (Photoshop's merged image
  converted through the document's profile) on at least 98 % of its values.
8-bit RGB documents are compared in full by test_corpus.py. Skipped without the corpora."""
import glob
import os
import warnings

import numpy as np
import pytest
from PIL import Image

import lamivex
import psd_oracle


def corpus_files():
    found = []
    for variable in ("LAMIVEX_CORPUS", "LAMIVEX_CORPUS2"):
        corpus = os.environ.get(variable)
        if corpus and os.path.isdir(corpus):
            found += glob.glob(os.path.join(corpus, "*.psd")) + glob.glob(os.path.join(corpus, "*.psb"))
    paths = []
    for path in sorted(found):
        try:
            header = psd_oracle.open_psd(path)._record.header
        except Exception:  # noqa: BLE001 - psd-tools cannot judge a file it cannot read
            continue
        if not (header.depth == 8 and header.color_mode.value == 3):
            paths.append(path)
    return paths


FILES = corpus_files()


def native_of(data, width, height, depth, version):
    """psd-tools' raw channel data as the library's native plane: 1 bit a byte, big-endian values in
    the host's order."""
    raw = data.get_data(width, height, depth, version)
    if depth == 1:
        rows = np.frombuffer(raw, np.uint8)[:((width + 7) // 8) * height].reshape(height, -1)
        return np.unpackbits(rows, axis=1)[:, :width]
    kind = np.dtype({8: "u1", 16: ">u2", 32: ">f4"}[depth])
    return np.frombuffer(raw, kind)[:width * height].reshape(height, width).astype(kind.newbyteorder("="))


@pytest.mark.parametrize("path", FILES or [""], ids=os.path.basename)
def test_native_planes_equal_psd_tools(path):
    if not path:
        pytest.skip("no corpus of other modes and depths")
    psd = psd_oracle.open_psd(path)
    record, header, records, channel_data, _ = psd_oracle._raw_layers(psd)
    with lamivex.open(path) as doc:
        by_record = {layer.record: layer for layer in doc.layers}
        for index, (layer_record, channels) in enumerate(zip(records, channel_data)):
            if index not in by_record:
                continue  # the end marker of a group
            ours = by_record[index].channels()
            mask = layer_record.mask_data
            for info, data in zip(layer_record.channel_info, channels):
                channel_id = int(info.id)
                if channel_id == -2:
                    rect = (mask.left, mask.top, mask.right, mask.bottom)
                elif channel_id >= -1:
                    rect = (layer_record.left, layer_record.top, layer_record.right, layer_record.bottom)
                else:
                    continue  # the real mask: psd-tools gives no rectangle of its own for it
                width, height = rect[2] - rect[0], rect[3] - rect[1]
                if width <= 0 or height <= 0:
                    continue
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    theirs = native_of(data, width, height, header.depth, header.version)
                assert ours[channel_id].shape == theirs.shape, (index, channel_id)
                assert np.array_equal(ours[channel_id], theirs, equal_nan=True), (index, channel_id)


@pytest.mark.parametrize("path", FILES or [""], ids=os.path.basename)
def test_merged_rgba(path):
    if not path:
        pytest.skip("no corpus of other modes and depths")
    psd = psd_oracle.open_psd(path)
    mode, depth = psd.color_mode.value, psd.depth
    reference = os.path.splitext(path)[0] + ".png"
    with lamivex.open(path) as doc:
        ours = doc.numpy()
    if mode == 4 and os.path.exists(reference):
        with Image.open(reference) as image:
            theirs = np.asarray(image.convert("RGB"))
        close = np.abs(ours[..., :3].astype(int) - theirs.astype(int)) <= 2
        assert close.mean() >= 0.98, f"{close.mean():.4f} of values within 2 of {os.path.basename(reference)}"
    elif mode in (0, 1, 2, 3) and depth != 32:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            image = psd.topil()
        if image is None:
            pytest.skip("psd-tools gives no merged image")
        theirs = np.asarray(image.convert("RGBA"))
        if psd_oracle.merged_transparency(psd._record):
            # psd-tools leaves the white the colour is stored matted on in a greyscale merged image (it
            # takes it out of RGB ones): only the transparency is comparable.
            ours, theirs = ours[..., 3], theirs[..., 3]
        else:
            ours, theirs = ours[..., :3], theirs[..., :3]
        difference = np.abs(ours.astype(int) - theirs.astype(int))
        assert difference.max() <= 1, f"{(difference > 1).sum()} values differ by more than 1"
    else:
        pytest.skip(f"no reference for mode {mode} at {depth} bits")
