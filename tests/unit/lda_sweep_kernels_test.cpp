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

ImageInputs Words(unsigned n, unsigned K, unsigned V, double eta, unsigned seed) {
  ImageInputs in;
  in.n = n;
  in.A = zel_test::BandedAffinity(n, seed);
  in.alpha.assign(K, 0.1);
  for (unsigned k = 0; k < K; k += 3) in.alpha[k] = 0.0;  // empty topics weigh 0
  in.seed = seed;
  for (unsigned i = 0; i < n; ++i) in.words.push_back(1 + (i * 7 + i / 5 + seed) % V);
  in.V = V;
  in.eta = eta;
  return in;
}

TEST(LdaSweepKernels, SweepsEqualThePlainSweepBitForBit) {
  for (unsigned K : {1u, 3u, 4u, 10u, 13u, 50u}) {
    for (double eta : {0.01, 0.5, -0.001}) {  // a negative eta gives negative products
      SCOPED_TRACE("K=" + std::to_string(K) + " eta " + std::to_string(eta));
      const unsigned V = 9;
      Image fastA, fastB, plainA, plainB;
      zel_test::SetUpImage(fastA, Words(70, K, V, eta, 1));
      zel_test::SetUpImage(fastB, Words(40, K, V, eta, 2));
      zel_test::SetUpImage(plainA, Words(70, K, V, eta, 1));
      zel_test::SetUpImage(plainB, Words(40, K, V, eta, 2));
      zel_test::SharedTable fastTable(V, K), plainTable(V, K);
      fastTable.Attach(fastA.sampler);
      fastTable.Attach(fastB.sampler);
      plainTable.Attach(plainA.sampler);
      plainTable.Attach(plainB.sampler);
      for (int sweep = 0; sweep < 4; ++sweep) {
        ASSERT_TRUE(zel_test::SameConditionalsAtEverySite(fastA.sampler, plainA.sampler))
            << "sweep " << sweep;
        fastA.sampler.Run();
        fastB.sampler.Run();
        zel_plain::Run(plainA.sampler);
        zel_plain::Run(plainB.sampler);
        ASSERT_EQ(fastA.sampler.labels, plainA.sampler.labels) << "sweep " << sweep;
        ASSERT_EQ(fastB.sampler.labels, plainB.sampler.labels) << "sweep " << sweep;
        ASSERT_EQ(fastTable.counts.data, plainTable.counts.data);
        ASSERT_EQ(fastA.sampler.uniformSource->engine, plainA.sampler.uniformSource->engine);
      }
    }
  }
}

}  // namespace
