// The bounded reader: which ranges it proves, and the fields it reads from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "file/ZanReader.h"

namespace {

TEST(ZanReader, ProvesExactlyTheRangesInsideTheView) {
    std::vector<uint8_t> file(64, 0);
    const uint8_t* start = file.data() + 8;
    const CZanReader reader(start, 40);  // a view of bytes 8 to 47
    const struct {
        const char* what;
        int64_t offset;  // from the view's start
        uint64_t length;
        bool inside;
    } cases[] = {
        {"the first byte", 0, 1, true},
        {"the last byte", 39, 1, true},
        {"the whole view", 0, 40, true},
        {"nothing at the end", 40, 0, true},
        {"one byte past the end", 39, 2, false},
        {"a field starting at the end", 40, 1, false},
        {"the byte before the view", -1, 1, false},
        {"nothing before the view", -1, 0, false},
        {"a length that wraps the address space", 1, UINT64_MAX, false},
    };
    for (const auto& c : cases) {
        CZanBytes bytes;
        EXPECT_EQ(reader.Take(start + c.offset, c.length, bytes), c.inside) << c.what;
        if (c.offset >= 0) {
            EXPECT_EQ(reader.TakeAt(static_cast<uint64_t>(c.offset), c.length, bytes), c.inside) << c.what;
        }
        if (c.inside) {
            EXPECT_EQ(bytes.Data(), start + c.offset) << c.what;
            EXPECT_EQ(bytes.Size(), c.length) << c.what;
        }
    }
    EXPECT_TRUE(reader.Contains(start));
    EXPECT_TRUE(reader.Contains(start + 39));
    EXPECT_FALSE(reader.Contains(start + 40));
    EXPECT_FALSE(reader.Contains(start - 1));
    CZanBytes bytes;
    EXPECT_FALSE(reader.TakeAt(UINT64_MAX, 1, bytes));
}

TEST(ZanReader, ReadsBigEndianFieldsOfAProvenRange) {
    const std::vector<uint8_t> file = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xFF, 0xFF, 0xFF,
                                       0xFE, 0x00, 0x00, 0x00, 0x05, 0x80, 0x00, 0x00, 0x00, 0x7F};
    const CZanReader reader(file.data(), file.size());
    CZanBytes bytes;
    ASSERT_TRUE(reader.TakeAt(0, file.size(), bytes));
    EXPECT_EQ(bytes.At(20), 0x7F);
    EXPECT_EQ(bytes.Be16(0), 0x1234);
    EXPECT_EQ(bytes.Be16(7), 0xF0FF);
    EXPECT_EQ(bytes.Be32(1), 0x3456789Au);
    // Stored as top, left, bottom, right; signed.
    const lvx::RECT r = bytes.Rect(4);
    EXPECT_EQ(r.top, static_cast<int32_t>(0x9ABCDEF0));
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.bottom, 5);
    EXPECT_EQ(r.right, INT32_MIN);
}

}  // namespace
