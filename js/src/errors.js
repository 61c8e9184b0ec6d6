// The one kind of error the package throws: every failure carries the library's result code (the
// codes of lamivexdoc.h) and its message, word for word as the C library gives it.

/** Result codes (lamivex.h and lamivexdoc.h). */
export const codes = Object.freeze({
    OK: 0,
    UNSUPPORTED: 1,
    FILE_ERROR: 100,
    GENERIC_ERROR: 301,
    OUT_OF_FILE: 303,
    BAD_HEADER: 305,
    TOO_LARGE: 306,
    NOT_RGB: 307,
    NOT_8BIT: 308,
    CORRUPT_RLE: 310,
    BAD_INDEX: 311,
    NOT_PSD: 312,
    PSB: 313,
    COMPRESSION: 314,
    PLANE_TOO_LARGE: 315,
    NO_MEMORY: 316,
    BUFFER_TOO_SMALL: 317,
    INVALID_ARGUMENT: 318,
});

export class LamivexError extends Error {
    constructor(code, message) {
        super(message);
        this.name = 'LamivexError';
        this.code = code;
    }
}

export function invalidArgument(message) {
    return new LamivexError(codes.INVALID_ARGUMENT, message);
}
