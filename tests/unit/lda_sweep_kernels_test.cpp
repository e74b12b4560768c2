// The visual-words-only build's faster sweep against its plain form, bit
// for bit: every site's conditional values, weights and cumulative
// distribution, then whole sweeps of images sharing one table, for topic
// counts that fill the vector lanes and leave remainders, and pseudo-counts
// that make products negative or zero.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_sampler_fixtures.h"

namespace {

using zel_test::Image;
using zel_test::ImageInputs;

ImageInputs Words(unsigned n, unsigned K, unsigned V, double eta, unsigned seed,
                  bool pinned) {
  ImageInputs in;
  in.n = n;
  in.A = zel_test::BandedAffinity(n, seed);
  in.alpha.assign(K, 0.1);
  for (unsigned k = 0; k < K; k += 3) in.alpha[k] = 0.0;  // empty topics weigh 0
  in.seed = seed;
  for (unsigned i = 0; i < n; ++i) in.words.push_back(1 + (i * 7 + i / 5 + seed) % V);
  in.V = V;
  in.eta = eta;
  if (pinned) {  // every fourth site pinned, the first and last among them
    in.si.assign(n, 0.0);
    for (unsigned i = 0; i < n; i += 4) in.si[i] = 1 + i % K;
    in.si[n - 1] = 1;
  }
  return in;
}

// Two images sharing one table: fast and plain samplers set up alike.
struct TwoImages {
  Image a, b;
  zel_test::SharedTable table;
  TwoImages(unsigned K, unsigned V, double eta, bool pinned) : table(V, K) {
    zel_test::SetUpImage(a, Words(70, K, V, eta, 1, pinned));
    zel_test::SetUpImage(b, Words(40, K, V, eta, 2, false));
    table.Attach(a.sampler);
    table.Attach(b.sampler);
  }
};

// One sweep of both images, fast and plain, and every site's cumulative
// values as each sweep forms them: the faster one forms a site's products
// while the site before it is still being drawn. Then the labels, tables
// and draws compared.
void SweepBothAlike(TwoImages& fast, TwoImages& plain) {
  std::vector<double> fastTrace, plainTrace;
  RunTraced(fast.a.sampler, fastTrace);
  RunTraced(fast.b.sampler, fastTrace);
  zel_plain::RunTraced(plain.a.sampler, plainTrace);
  zel_plain::RunTraced(plain.b.sampler, plainTrace);
  ASSERT_TRUE(zel_test::SameBits(fastTrace, plainTrace));
  ASSERT_EQ(fast.a.sampler.labels, plain.a.sampler.labels);
  ASSERT_EQ(fast.b.sampler.labels, plain.b.sampler.labels);
  ASSERT_EQ(fast.table.counts.data, plain.table.counts.data);
  ASSERT_EQ(fast.table.totals, plain.table.totals);
  ASSERT_EQ(fast.a.sampler.uniformSource->engine, plain.a.sampler.uniformSource->engine);
}

TEST(LdaSweepKernels, SweepsEqualThePlainSweepBitForBit) {
  const unsigned V = 9;
  for (unsigned K : {1u, 3u, 4u, 10u, 13u, 50u}) {
    for (double eta : {0.01, 0.5, -0.001}) {  // a negative eta gives negative products
      for (bool pinned : {false, true}) {
        SCOPED_TRACE("K=" + std::to_string(K) + " eta " + std::to_string(eta) +
                     " pinned " + std::to_string(pinned));
        TwoImages fast(K, V, eta, pinned), plain(K, V, eta, pinned);
        for (int sweep = 0; sweep < 4; ++sweep) {
          ASSERT_TRUE(
              zel_test::SameConditionalsAtEverySite(fast.a.sampler, plain.a.sampler))
              << "sweep " << sweep;
          ASSERT_NO_FATAL_FAILURE(SweepBothAlike(fast, plain)) << "sweep " << sweep;
        }
      }
    }
  }
}

// Counts of 2^31 and more in the table convert to doubles by another
// route, which the sweep takes again for the site whose products it forms
// while the site before it is drawn.
TEST(LdaSweepKernels, WordCountsFrom2To31EqualThePlainSweep) {
  const unsigned V = 9;
  for (unsigned K : {3u, 4u, 13u}) {
    SCOPED_TRACE("K=" + std::to_string(K));
    TwoImages fast(K, V, 0.5, true), plain(K, V, 0.5, true);
    // Two words each with a count past 2^31 in a topic of its own; the
    // totals stay below 2^32.
    const struct {
      unsigned word, topic, extra;
    } large[] = {{2, 0, 2147483648u}, {5, K - 1, 3000000000u}};
    for (zel_test::SharedTable* table : {&fast.table, &plain.table})
      for (const auto& entry : large) {
        table->counts.data[static_cast<size_t>(entry.word) * K + entry.topic] +=
            entry.extra;
        table->totals[entry.topic] += entry.extra;
      }
    for (int sweep = 0; sweep < 3; ++sweep)
      ASSERT_NO_FATAL_FAILURE(SweepBothAlike(fast, plain)) << "sweep " << sweep;
  }
}

}  // namespace
