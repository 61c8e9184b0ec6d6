"""The package on the real files of $LAMIVEX_CORPUS: every file psd-tools reads opens, and the images of
8-bit RGB documents match psd-tools' raw channels. Skipped without the corpus."""
import glob
import os

import pytest

import lamivex
import psd_oracle
from test_documents import check_document


def corpus_files():
    corpus = os.environ.get("LAMIVEX_CORPUS")
    if not corpus or not os.path.isdir(corpus):
        return []
    return sorted(glob.glob(os.path.join(corpus, "*.psd")) + glob.glob(os.path.join(corpus, "*.psb")))


@pytest.mark.parametrize("path", corpus_files() or [""], ids=os.path.basename)
def test_corpus(path):
    if not path:
        pytest.skip("LAMIVEX_CORPUS is not set to a directory of PSD files")
    try:
        psd = psd_oracle.open_psd(path)
    except Exception as error:  # noqa: BLE001 - psd-tools cannot judge a file it cannot read
        pytest.skip(f"psd-tools cannot read it ({type(error).__name__})")
    if psd_oracle.reads_rgba(path):
        check_document(path)
        return
    with lamivex.open(path) as doc:
        assert doc.size == (psd.width, psd.height)
