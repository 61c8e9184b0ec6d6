"""The native package's exceptions as psd-tools users catch them: each lamivex error class gets a twin
that is also an OSError (psd-tools and PIL raise OSError or ValueError for a file they cannot read), so
`except OSError`, `except ValueError` and `except lamivex.LamivexError` all catch it, with the library's
code and message."""
import functools

from .. import errors as _native

_TWINS = {}


def _twin(cls):
    if cls not in _TWINS:
        _TWINS[cls] = cls if issubclass(cls, OSError) else type(cls.__name__, (cls, OSError), {
            "__module__": __name__, "__doc__": cls.__doc__})
    return _TWINS[cls]


def reraise(error):
    """A LamivexError as its twin, same code, message and path."""
    twin = _twin(type(error))
    if type(error) is twin:
        return error
    raised = twin(error.code, error.message, error.path)
    raised.__cause__ = None
    return raised


def translated(function):
    """Runs function, raising a LamivexError as its twin."""
    @functools.wraps(function)
    def wrapper(*args, **kwargs):
        try:
            return function(*args, **kwargs)
        except _native.LamivexError as error:
            raise reraise(error) from None
    return wrapper


def read_only(what):
    return NotImplementedError(f"lamivex.compat reads documents: {what} is not supported (writing and "
                               "editing PSD files are left to psd-tools)")
