// The run-length row decoder's vector moves and the four-plane interleave against plain loops, at every
// length and alignment near the ends of the row, the stored bytes and the output.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "PsdBuilder.h"
#include "decode/PsdDecomp.h"
#include "decode/VectorMoves.h"

using namespace psdtest;

namespace {

// The reference: one byte at a time.
std::vector<uint8_t> PlainDecode(const Bytes& in, size_t width) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size();) {
        const uint8_t h = in[i++];
        if (h < 128) {
            for (int k = 0; k <= h; ++k)
                out.push_back(in[i++]);
        } else if (h > 128) {
            out.insert(out.end(), 257 - h, in[i++]);
        } else {
            break;
        }
    }
    out.resize(width);
    return out;
}

// Rows of runs of every length 1 to 128, literal and repeated, in random order; the stored row is a
// vector of exactly its size (the sanitizer build catches any read past it) and the output has guard
// bytes behind the row's width that must stay untouched.
TEST(VectorMoves, RunLengthRowsDecodeExactlyWithinTheRowAndItsStoredBytes) {
    std::mt19937 rng(5);
    for (int n = 0; n < 2000; ++n) {
        Bytes row;
        size_t width = 0;
        const int runs = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < runs; ++k) {
            const size_t length = 1 + rng() % (rng() % 2 ? 20 : 128);
            if (rng() % 2 || length == 1) {
                row.push_back(static_cast<uint8_t>(length - 1));
                for (size_t i = 0; i < length; ++i)
                    row.push_back(static_cast<uint8_t>(rng()));
            } else {
                row.push_back(static_cast<uint8_t>(257 - length));
                row.push_back(static_cast<uint8_t>(rng()));
            }
            width += length;
        }
        const std::vector<uint8_t> expected = PlainDecode(row, width);
        std::vector<uint8_t> out(width + 32, 0xA5);
        CZanPsdDecomp::DecodeRow(row.data(), row.size(), static_cast<int64_t>(width), out.data());
        ASSERT_EQ(std::memcmp(out.data(), expected.data(), width), 0) << "row " << n;
        for (size_t i = width; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xA5) << "row " << n << " wrote past its width at " << i - width;
    }
}

TEST(VectorMoves, InterleaveEqualsThePlainLoopAtEveryLengthAndAlignment) {
    std::mt19937 rng(9);
    std::vector<uint8_t> planes[4];
    for (auto& p : planes) {
        p.resize(300);
        for (auto& v : p)
            v = static_cast<uint8_t>(rng());
    }
    for (size_t n : {0, 1, 3, 15, 16, 17, 31, 64, 65, 200, 300}) {
        for (size_t shift = 0; shift < 16; ++shift) {
            for (bool stream : {false, true}) {
                std::vector<uint8_t> out(4 * 300 + 64, 0x11);
                uint8_t* at = out.data() + shift;
                vec::Interleave(at, planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(), n,
                                stream);
                for (size_t i = 0; i < n; ++i)
                    for (size_t c = 0; c < 4; ++c)
                        ASSERT_EQ(at[4 * i + c], planes[c][i]) << n << " pixels, shift " << shift;
                for (size_t i = 4 * n; i + shift < out.size(); ++i)
                    ASSERT_EQ(at[i], 0x11) << n << " pixels, shift " << shift << ": written past the end";
                for (size_t i = 0; i < shift; ++i)
                    ASSERT_EQ(out[i], 0x11);
            }
        }
    }
}

}  // namespace
