"""The package against psd-tools' raw channels (tests/interop's oracle) on documents written by
ImageMagick and psd-tools and on the sample."""
import numpy as np
import pytest

import documents
import lamivex
import psd_oracle


def check_document(path):
    expected = psd_oracle.describe(path)
    with lamivex.open(path) as doc:
        assert doc.size == (expected["width"], expected["height"])
        layers = doc.layers
        assert len(layers) == len(expected["layers"])
        for layer, want in zip(layers, expected["layers"]):
            b = want["bounds"]
            got = {"index": layer.index, "name": layer.name, "bounds": tuple(layer.bounds),
                   "visible": layer.visible, "opacity": layer.opacity, "blendMode": layer.blend_key,
                   "clipping": layer.clipping, "flags": layer.flags, "maskEnabled": layer.mask_enabled,
                   "groupId": layer.group_id}
            want = dict(want, bounds=(b["left"], b["top"], b["right"], b["bottom"]))
            assert got == {key: want[key] for key in got}, f"layer {layer.index}"
            assert isinstance(layer.name, str)

        pixels, rect = doc.merged()
        assert rect == (0, 0, expected["width"], expected["height"])
        assert_same(pixels, expected["merged"], "merged image")
        for layer, want in zip(layers, expected["layers"]):
            own = want["pixels"]
            for crop in (None, "canvas", "visible"):
                pixels, rect = layer.pixels(crop=crop)
                want_pixels, want_rect = own, tuple(layer.bounds)
                if crop:
                    want_pixels, want_rect = psd_oracle.crop_to_canvas(own, want_rect, *doc.size)
                if crop == "visible":
                    want_pixels, want_rect = psd_oracle.trim_to_visible(want_pixels, want_rect)
                label = f"layer {layer.index}, crop {crop}"
                if want_pixels is None:  # nothing left: an empty array
                    assert pixels.shape[:2] == (0, 0) or 0 in pixels.shape, label
                    continue
                assert rect == tuple(int(v) for v in want_rect), label
                assert_same(pixels, want_pixels, label)
                bgra, bgra_rect = layer.pixels(crop=crop, order="BGRA")
                assert bgra_rect == rect
                assert_same(bgra, want_pixels[:, :, [2, 1, 0, 3]], label + " BGRA")
    return len(expected["layers"])


def assert_same(actual, expected, label):
    assert actual.dtype == np.uint8 and actual.flags.c_contiguous, label
    assert actual.shape == expected.shape, label
    differ = np.argwhere(np.any(actual != expected, axis=2))
    assert not len(differ), f"{label}: {len(differ)} pixels differ, first at (x, y) {tuple(differ[0][::-1])}"


@pytest.mark.parametrize("case", sorted(documents.CASES))
def test_interoperability_documents(case, tmp_path):
    assert check_document(documents.CASES[case](str(tmp_path))) > 0


def test_sample(sample):
    assert check_document(sample) == 5
