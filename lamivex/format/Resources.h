// What the image resources and the global blocks say about the document's colours and channels.
#ifndef LAMIVEX_FORMAT_RESOURCES_H
#define LAMIVEX_FORMAT_RESOURCES_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/PsdFile.h"

// Colour channels of a pixel in the header's mode: 1 for bitmap, greyscale, indexed and duotone, 3 for
// RGB and Lab, 4 for CMYK; a multichannel document's every channel.
int ColorChannels(const PsdHeader& header);

// Photoshop's rule for the merged image: its first extra channel (after the colour channels) is its
// transparency only when the layer count is stored negative or a merged-transparency block (Mtrn,
// Mt16, Mt32) is present; otherwise every extra channel is an alpha (saved selection) or spot channel.
bool MergedTransparency(const PsdFile& file);

// The names of the merged image's extra channels, in order (the transparency channel included): the
// Unicode names (resource 1045), else the stored ones (1006, Mac Roman). Fewer than the channels when
// the document names fewer.
std::vector<std::string> ExtraChannelNames(const PsdFile& file);

// Which of the merged image's extra channels are spot colours, in order: the display information
// (resource 1077, else 1007) says so for each channel it describes.
std::vector<uint8_t> SpotChannels(const PsdFile& file);

// The global light of layer effects (resources 1037 and 1049): signed degrees; Photoshop's defaults
// (120 and 30) without them.
int32_t GlobalAngle(const PsdFile& file);
int32_t GlobalAltitude(const PsdFile& file);

// The embedded ICC profile (resource 1039); empty without.
CZanBytes IccProfile(const PsdFile& file);

#endif
