"""Shared setup for the Python package's tests, run by CTest (tests/python/CMakeLists.txt) with Debian's
python3. The environment names what the build made: LAMIVEX_LIBRARY (the library the package loads),
LAMIVEX_PROGRAM (the lamivex program, whose words the package must share) and LAMIVEX_SAMPLE."""
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
# The interoperability documents and their oracle, the small PSD writer, and the package itself.
for path in (os.path.join(ROOT, "tests", "interop"), os.path.join(ROOT, "tests", "host"), os.path.join(ROOT, "python")):
    if path not in sys.path:
        sys.path.insert(0, path)

SKIPPED = 77  # CTest's SKIP_RETURN_CODE


@pytest.fixture(scope="session")
def sample():
    return os.environ["LAMIVEX_SAMPLE"]


@pytest.fixture(scope="session")
def program():
    return os.environ["LAMIVEX_PROGRAM"]


@pytest.fixture(autouse=True)
def no_document_left_open():
    """Every test must leave the library's one slot free, or the next test's open would fail."""
    yield
    import lamivex.document
    holder = lamivex.document._holder
    assert holder is None or holder() is None, "a test left a document open"


def pytest_sessionfinish(session, exitstatus):
    # A run whose every test was skipped (no corpus) reports as skipped to CTest, not as passed.
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if exitstatus == 0 and reporter and reporter.stats.get("skipped") and not reporter.stats.get("passed"):
        session.exitstatus = SKIPPED
