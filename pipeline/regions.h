// From a label image to the regions a user would draw: connected pieces of
// one topic, the small ones handed to the neighbour they share the most
// boundary with.
#ifndef ZEL_PIPELINE_REGIONS_H
#define ZEL_PIPELINE_REGIONS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel_pipeline {

// H-by-W pixel maps are column-major, as the hosts hand them over: pixel
// (r, c) is at r + c*H, and "the first pixel" of a piece is its first in that
// order, down the columns.

// The pieces of equal label under 4-connectivity, 0-based, numbered in the
// order of their first pixels; `count` is the number of pieces.
std::vector<uint32_t> ConnectedPieces(const std::vector<uint32_t>& labels, size_t H,
                                      size_t W, size_t& count);

struct Regions {
  std::vector<uint32_t> map;     // every pixel's region, 0..R-1
  std::vector<uint32_t> topics;  // every region's label
};

// What joins touching regions of alike colour: the photo's Lab planes
// (LabOf, H*W values each) and the largest distance of two regions' mean
// Lab colours at which they join. Without `lab`, or within 0, none join
// by colour.
struct AlikeColours {
  const std::vector<double>* lab = nullptr;
  double within = 0;
};

// The pieces of `labels`, with every piece of fewer than `minimum` pixels
// relabelled to the label of the neighbouring region it shares the longest
// boundary with (ties to the lower region), smallest piece first (ties to
// the lower), until no piece is small or one region is left; the regions
// are then numbered 0..R-1 in the order of their first pixels. Each region
// is connected and holds one label, topics[region]; `labels` itself is not
// changed. With `alike`, touching regions whose mean colours differ by at
// most alike.within then join, the closest pair first (ties to the pair
// of lower first pieces): the smaller region (the later on a tie) takes
// the other's label, and with it joins every neighbour of that label.
Regions SegmentRegions(const std::vector<uint32_t>& labels, size_t H, size_t W,
                       size_t minimum, const AlikeColours& alike = AlikeColours());

}  // namespace zel_pipeline

#endif
