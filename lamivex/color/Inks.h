// A multichannel document's channels as inks on white: each spot channel (resource 1077, "display
// information") prints in its display colour at its solidity, the inks multiplied in stored order, as
// Photoshop previews spot channels. Channels that are not spot channels (alpha channels kept in the
// document) print nothing; a document with no spot channel at all has no inks, and its converter
// shows its first channel as grey instead.
#ifndef LAMIVEX_COLOR_INKS_H
#define LAMIVEX_COLOR_INKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace color {

class Inks {
  public:
    Inks() = default;
    // From the bytes of resource 1077 (null: none), for a document of channels channels.
    Inks(const uint8_t* displayInfo, size_t size, int channels);

    bool Any() const { return !inks.empty(); }

    // One pixel: each channel's stored value (65535 no ink) to red, green and blue at 16 bits.
    void Print(const uint16_t* stored, uint16_t rgb[3]) const;

  private:
    struct Ink {
        int channel;
        uint32_t solidity;  // 0..65535
        uint32_t color[3];  // the ink's colour on white, 0..65535
    };
    std::vector<Ink> inks;
};

}  // namespace color

#endif
