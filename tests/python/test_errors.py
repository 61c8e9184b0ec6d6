"""Every refusal raises the LamivexError subclass of its code (a ValueError) with the library's message,
the same from a path and from the bytes; paths the system cannot open raise the system's OSError."""
import os
import struct
import subprocess

import pytest

import lamivex
import tiny_psd

W, H = 9, 7


def layer(rect=(0, 0, W, H), name=b"Layer", compression=None):
    width, height = rect[2] - rect[0], rect[3] - rect[1]
    planes = [(c, tiny_psd.rle_channel(tiny_psd.ramp(width, height, c), width, height)) for c in (-1, 0, 1, 2)]
    if compression is not None:  # a channel stored with another compression code (2 is ZIP)
        planes[1] = (0, struct.pack(">H", compression) + bytes(8))
    return tiny_psd.Layer(rect, name, planes)


def document(layers=None, **header):
    return tiny_psd.document(W, H, [layer()] if layers is None else layers,
                             [tiny_psd.ramp(W, H, k) for k in range(3)], **header)


def patched(data, offset, fmt, value):
    return data[:offset] + struct.pack(fmt, value) + data[offset + struct.calcsize(fmt):]


def with_group_ids(data, ids):
    """Image resource 1026 holding the given layer group ids."""
    payload = b"".join(struct.pack(">H", i) for i in ids)
    block = b"8BIM" + struct.pack(">HHI", 1026, 0, len(payload)) + payload + b"\0" * (len(payload) % 2)
    return data[:30] + struct.pack(">I", len(block)) + block + data[34:]


def corrupt_rle_layer():
    plane = tiny_psd.ramp(W, H, 7)
    channels = [(c, tiny_psd.rle_channel(plane, W, H, broken_row=3 if c == 1 else None)) for c in (-1, 0, 1, 2)]
    return tiny_psd.Layer((0, 0, W, H), b"Broken", channels)


# name -> (file bytes, open() keywords, expected exception, words the message must hold)
REFUSED = {
    "a PNG image": (b"\x89PNG\r\n\x1a\n" + bytes(40), {}, lamivex.NotPSDError, "it looks like a PNG image"),
    "text": (b"Dear diary,\n" * 4, {}, lamivex.NotPSDError, "it looks like text"),
    "random bytes": (bytes(range(256)) * 4, {}, lamivex.NotPSDError, "not a PSD file"),
    "version 3": (patched(document(), 4, ">H", 3), {}, lamivex.BadHeaderError, "unknown PSD version 3"),
    "57 channels": (patched(document(), 12, ">H", 57), {}, lamivex.BadHeaderError, "57 channels"),
    "above max_dimension": (document(), {"max_dimension": W - 1}, lamivex.TooLargeError, "at most 8 a side"),
    "above 30001": (patched(document(), 18, ">I", 30002), {}, lamivex.TooLargeError, "30002 x 7"),
    "colour mode 6": (patched(document(), 24, ">H", 6), {}, lamivex.NotRGBError, "colour mode 6"),
    "12 bits": (patched(document(), 22, ">H", 12), {}, lamivex.Not8BitError, "12 bits per channel"),
    "compression 5": (document([layer(), layer(name=b"Odd", compression=5)]), {}, lamivex.CompressionError,
                      'layer 1 "Odd" has a channel of unknown compression 5'),
    "header cut short": (document()[:20], {}, lamivex.OutOfFileError, "ends at byte 20 inside the file header"),
    "cut in the layer records": (document()[:60], {}, lamivex.OutOfFileError, "the file ends at byte 60"),
    "short group ids": (with_group_ids(document([layer(), layer()]), [5]), {}, lamivex.GenericError, ""),
}


@pytest.mark.parametrize("case", sorted(REFUSED))
def test_refused_documents(case, tmp_path):
    data, keywords, error_class, words = REFUSED[case]
    path = tmp_path / "refused.psd"
    path.write_bytes(data)
    failures = []
    for source in (path, data):
        with pytest.raises(error_class) as refused:
            lamivex.open(source, **keywords)
        error = refused.value
        assert type(error) is error_class and error.code == error_class.code
        assert isinstance(error, ValueError) and isinstance(error, lamivex.LamivexError)
        assert words in error.message and error.text == lamivex.errors.result_text(error.code)
        failures.append(error)
    from_path, from_bytes = failures
    assert from_path.message == from_bytes.message
    assert (from_path.path, from_bytes.path) == (path, None)
    assert str(from_path) == f"{path}: {from_path.message} (code {error_class.code})"
    assert str(from_bytes) == f"{from_bytes.message} (code {error_class.code})"


def test_older_classes_still_catch_the_codes_that_split_them():
    # PSB and "not a PSD file" were 305, compression and memory 1: handlers for those keep working.
    assert issubclass(lamivex.PSBError, lamivex.BadHeaderError)
    assert issubclass(lamivex.NotPSDError, lamivex.BadHeaderError)
    for cls in (lamivex.CompressionError, lamivex.PlaneTooLargeError, lamivex.NoMemoryError):
        assert issubclass(cls, lamivex.UnsupportedError)
    assert issubclass(lamivex.NoMemoryError, MemoryError) and issubclass(lamivex.FileError, OSError)


def test_paths_the_system_cannot_open(tmp_path):
    missing = tmp_path / "missing.psd"
    with pytest.raises(FileNotFoundError) as refused:
        lamivex.open(missing)
    assert refused.value.filename == str(missing) and refused.value.errno is not None
    with pytest.raises(IsADirectoryError):
        lamivex.open(str(tmp_path))
    if hasattr(os, "geteuid") and os.geteuid() != 0:  # root reads anything
        locked = tmp_path / "locked.psd"
        locked.write_bytes(document())
        locked.chmod(0)
        with pytest.raises(PermissionError):
            lamivex.open(locked)


def test_an_empty_document(tmp_path):
    # From memory and as a file alike, it is not a PSD file.
    with pytest.raises(lamivex.NotPSDError, match="it is empty"):
        lamivex.open(b"")
    empty = tmp_path / "empty.psd"
    empty.write_bytes(b"")
    with pytest.raises(lamivex.NotPSDError) as refused:
        lamivex.open(empty)
    assert refused.value.code == 312 and refused.value.message == "not a PSD file: it is empty"


def test_decode_failures_leave_the_document_usable(tmp_path):
    inverted = tiny_psd.Layer((6, 0, 2, 3), b"Inverted", [])
    path = tmp_path / "damaged.psd"
    path.write_bytes(document([layer(), corrupt_rle_layer(), inverted]))
    with lamivex.open(path) as doc:
        good, broken, backwards = doc.layers
        for decode in (broken.pixels, broken.numpy):
            with pytest.raises(lamivex.CorruptRLEError) as rle:
                decode()
            assert str(rle.value) == f'{path}: layer 1 "Broken": corrupt run-length data (code 310)'
        with pytest.raises(lamivex.OutOfFileError) as inverted_error:
            backwards.pixels(crop="canvas")
        assert 'layer 2 "Inverted"' in inverted_error.value.message
        assert good.numpy().shape == (H, W, 4)
        assert doc.merged()[0].shape == (H, W, 4)


def test_every_code_has_a_class():
    codes = [1, 100, 301] + list(range(303, 319))
    for code in codes:
        error = lamivex.errors.error_for(code, "what happened", "x.psd")
        assert type(error).code == code and error.code == code and isinstance(error, ValueError)
        assert str(error) == f"x.psd: what happened (code {code})"
        assert error.text == lamivex.errors.result_text(code) != "unknown result code"
    unknown = lamivex.errors.error_for(302)
    assert type(unknown) is lamivex.LamivexError and unknown.message == "unknown result code"


@pytest.mark.skipif(not os.environ.get("LAMIVEX_CLI"), reason="the lamivex program is not built")
def test_failures_read_as_the_program_prints_them(tmp_path):
    # What str() of an exception says is the program's failure line for the same document, word for word:
    # refusals (info and extract) and an image that cannot be decoded (extract).
    cases = {case: data for case, (data, keywords, _, _) in REFUSED.items() if not keywords}
    cases["damaged layer"] = document([layer(), corrupt_rle_layer()])
    for case, data in sorted(cases.items()):
        path = tmp_path / f"{case}.psd"
        path.write_bytes(data)
        try:
            with lamivex.open(path) as doc:
                for item in doc.layers:
                    item.numpy()
        except lamivex.LamivexError as error:
            expected = f"{error}\n"
        commands = [["extract", str(path), "-o", str(tmp_path / "out")]]
        if case != "damaged layer":
            commands.append(["info", str(path)])
        for command in commands:
            run = subprocess.run([os.environ["LAMIVEX_CLI"], *command], capture_output=True, text=True)
            assert run.returncode == (4 if case == "damaged layer" else 1), (case, run.stderr)
            assert run.stderr == expected, case
    assert lamivex.failure_text(310) == "corrupt run-length data"


def test_a_path_that_is_not_a_folder_where_one_is_expected(tmp_path):
    # The system's refusal, as for a folder root may not read: runs as root too, as CI does.
    (tmp_path / "file.psd").write_bytes(document())
    with pytest.raises(NotADirectoryError) as refused:
        lamivex.open(tmp_path / "file.psd" / "inside.psd")
    assert refused.value.filename == str(tmp_path / "file.psd" / "inside.psd")
