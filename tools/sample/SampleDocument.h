#pragma once

#include "PsdBuilder.h"

namespace lvx::sample {

// The document that ships as the project's sample: a 160 x 120 landscape of five layers that shows
// what the library reads. A sky background without transparency; hills with a user mask that cuts a
// lake out of them; a tree whose Unicode name is Cyrillic ("Дерево"), so the library, which keeps only
// Latin-1 names, reports its Pascal name "Tree"; a sun that reaches past the top and right edges; and
// a hidden, half-opaque note. The merged image is the visible layers stacked with normal blending, run-
// length encoded like the layers.
//
// The same picture in other forms, to show every mode and depth: CMYK (8 bits, its colours as the plain
// ink formula stores them, no black, no profile) and 16-bit RGB (every value v x 257, stored raw).
enum class SampleKind { Rgb8, Cmyk8, Rgb16 };
psdtest::Document sampleDocument(SampleKind kind = SampleKind::Rgb8);

}  // namespace lvx::sample
