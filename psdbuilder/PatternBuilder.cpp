#include "PatternBuilder.h"

namespace psdtest {

Bytes PatternBytes(const PatternSpec& p) {
    Bytes out;
    Put32(out, 1);  // version
    Put32(out, 3);  // RGB
    Put16(out, static_cast<uint16_t>(p.height));
    Put16(out, static_cast<uint16_t>(p.width));
    Put32(out, 1);  // the name: one UTF-16 unit
    Put16(out, 'p');
    Put8(out, static_cast<uint8_t>(p.id.size()));
    PutText(out, p.id);
    Bytes list;
    PutRect(list, Rect{0, 0, p.width, p.height});
    Put32(list, 24);
    const int planes = p.alpha ? 4 : 3;
    for (int c = 0; c < 26; ++c) {
        // Channels 0..2 are the colours; the transparency is stored after the 24 others.
        const int from = c < 3 ? c : (p.alpha && c == 24 ? 3 : -1);
        if (from < 0 || from >= planes) {
            Put32(list, 0);
            continue;
        }
        Bytes plane;
        for (size_t i = static_cast<size_t>(from); i < p.rgba.size(); i += 4)
            plane.push_back(p.rgba[i]);
        Bytes body;
        Put32(body, 8);
        PutRect(body, Rect{0, 0, p.width, p.height});
        Put16(body, 8);
        Put8(body, p.rle ? 1 : 0);
        if (p.rle) {
            const RlePlane rle = EncodeRle(plane, p.width, p.height);
            PutBytes(body, rle.counts);
            PutBytes(body, rle.rows);
        } else {
            PutBytes(body, plane);
        }
        Put32(list, 1);
        Put32(list, static_cast<uint32_t>(body.size()));
        PutBytes(list, body);
    }
    Put32(out, 3);
    Put32(out, static_cast<uint32_t>(list.size()));
    PutBytes(out, list);
    return out;
}

Bytes PatternsData(const std::vector<Bytes>& patterns) {
    Bytes out;
    for (const Bytes& p : patterns) {
        Put32(out, static_cast<uint32_t>(p.size()));
        PutBytes(out, p);
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    return out;
}

}  // namespace psdtest
