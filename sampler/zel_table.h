// The word-by-topic count table shared by the samplers of one call.
#ifndef ZEL_SAMPLER_ZEL_TABLE_H
#define ZEL_SAMPLER_ZEL_TABLE_H

#include <vector>

// Dense and row-major: entry (w, k) is data[w * columns + k].
template <typename T>
struct table {
  std::vector<T> data;
  unsigned rows = 0;
  unsigned columns = 0;
};

#endif
