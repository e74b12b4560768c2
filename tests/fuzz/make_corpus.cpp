// Writes the seed corpora of the fuzz targets: chosen calls, encoded in the
// format of fuzz_case.h, that between them reach every message of every
// plug-in and its main successful paths.
//   make_fuzz_corpus OUTPUT_DIR   (writes OUTPUT_DIR/<target>/<case>)
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fuzz_case.h"

namespace {

using zel_fuzz::CaseWriter;
using zel_fuzz::Sizes;
using namespace zel_fuzz;

// ValueCode turns a value into its index in ValueTable(), so a constant or literal used in the
// cases below has to be an entry of that table. Adding a case with a new number means checking the
// table first.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// 2^31 is the first whole number past the int32 range and 2^32 the first past uint32. Both are
// exact as doubles. DecodeOptions reads finite sweep counts above 3 and below 2^32 as 3, so
// NI_2p32 sits exactly where a count gets through unchanged.
const double k2p31 = 2147483648.0;
const double k2p32 = 4294967296.0;

// Writes one input (for a multi-image call: one image's element).
typedef std::function<void(CaseWriter&)> Input;

// The lambda captures by copy because it runs later, in Encode, when the caller's temporary list
// is gone. The shape stays symbolic until then: the writer resolves N for the image being written,
// so one Input serves images of different size. m and n matter for kMxN alone.
Input D(Shape shape, std::vector<double> values, int m = 0, int n = 0) {
  return [=](CaseWriter& w) { w.Dense(shape, values, m, n); };
}
// The list is dense, zeros included, in the same order as for D. The nine values {0, 0.5, 1, 0.5,
// 0, 0, 1, 0, 0} of valid_sparse_A take nine value bytes but give a matrix with four stored
// entries.
Input Sp(Shape shape, std::vector<double> values, int m = 0, int n = 0) {
  return [=](CaseWriter& w) { w.Sparse(shape, values, m, n); };
}
Input S(double value) { return D(k1x1, {value}); }
// This uses the format's own kind for 0x0, which carries no shape or value bytes. That differs
// from an empty array with a shape, such as the 0x1 of si_zero_by_one or the 3x0 of
// X_zero_columns.
Input E() {
  return [](CaseWriter& w) { w.Empty(); };
}
// The defaults give a 1x1 array holding 1, so a case that probes the class alone differs from an
// accepted scalar in nothing but its class.
Input Cls(mxClassID id, Shape shape = k1x1, std::vector<double> values = {1}) {
  return [=](CaseWriter& w) { w.OtherClass(id, shape, values); };
}
// The two parts are separate lists and need not be equally long: the neighbour case "complex"
// passes {0, 1} and {1} for a 3x3 array.
Input Cx(Shape shape, std::vector<double> re, std::vector<double> im) {
  return [=](CaseWriter& w) { w.Complex(shape, re, im); };
}
Input Op(bool function, Shape shape = k1x1) {
  return [=](CaseWriter& w) { w.Opaque(function, shape); };
}
// Used here inside cells, where it stands for an element that holds no array. At the top level the
// format would turn it into a 1x1 double instead, so it cannot express an absent argument.
Input Missing() {
  return [](CaseWriter& w) { w.Missing(); };
}
// A cell of the given shape whose elements are written in order.
Input CellOf(CellShape shape, std::vector<Input> elements, int m = 0, int n = 0) {
  return [=](CaseWriter& w) {
    // BeginCell has to come first, since the elements are simply the inputs that follow it. Their
    // number must equal the cell's element count: kCell1xJ with images = 2 needs two. With fewer,
    // the next top-level inputs would be read as elements and the rest of the call would shift.
    w.BeginCell(shape, m, n);
    for (const Input& element : elements) element(w);
  };
}

// One call, and one corpus file named after it. Names must therefore be unique within a target and
// usable as file names. The header bytes limit the rest: at most 6 outputs and 13 inputs, which
// six_outputs and count_thirteen reach.
struct Case {
  std::string name;
  int nlhs;
  Sizes sizes;
  std::vector<Input> inputs;
};

// The constructor receives the header values, so the input count has to be known before the first
// input is written. The inputs then append themselves in argument order.
std::vector<uint8_t> Encode(const Case& c) {
  CaseWriter writer(c.nlhs, static_cast<int>(c.inputs.size()), c.sizes);
  for (const Input& input : c.inputs) input(writer);
  return writer.bytes();
}

// n0 and n1 are the site counts of the first two images, and the third repeats the first. A plain
// top-level input is laid out with n0. j must match the number of elements handed to a kCell1xJ or
// kCellJx1 cell.
Sizes MakeSizes(int n0, int n1, int d, int k, int j) {
  Sizes s;
  s.sites[0] = n0;
  s.sites[1] = n1;
  s.sites[2] = n0;
  s.dimension = d;
  s.topics = k;
  s.images = j;
  return s;
}

// --- Single-image sampler inputs (N = 3, D = 2, K = 2) ----------------------

std::vector<Input> ImageInputs() {
  // The order is the plug-in's argument order, and the cases address it by number: 0 is A, 3 is
  // NI, 7 is words, 10 is seed. Inserting or moving an entry silently changes what the With, First
  // and TwoImageInputs calls below replace. The lists are full for N = 3, D = 2, K = 2.
  return {
      D(kNxN, {1, 0.5, 0.5, 0.5, 1, 0.5, 0.5, 0.5, 1}),  // A
      D(kNxD, {1, 2, 3, 4, 5, 1}),                       // X
      D(k1xK, {1, 1}),                                   // alpha
      D(kMxN, {1, 2}, 1, 2),                             // NI
      D(kNx1, {1, 2, 1}),                                // C
      D(kNx1, {0, 0, 2}),                                // si
      D(k1xK, {0.5, 0.5}),                               // lambda
      D(kNx1, {1, 2, 3}),                                // words
      S(3),                                              // V
      S(0.5),                                            // Eta
      S(5),                                              // seed
  };
}

// count must not exceed the list's size. A larger one would append empty std::function objects,
// which throw std::bad_function_call when Encode runs them.
std::vector<Input> First(std::vector<Input> inputs, size_t count) {
  inputs.resize(count);
  return inputs;
}

// The list is taken by value, so `base` and `all` stay as they are for the next case. at() throws
// on a position past the end, so shorten with First to a length that still holds the replaced
// position.
std::vector<Input> With(std::vector<Input> inputs, size_t at, Input input) {
  inputs.at(at) = input;
  return inputs;
}

// Calls whose check or set-up each message of the per-image path answers,
// and successful calls of every shape; shared by all sampler targets (the
// multi-image ones wrap each input in a cell).
// The single-image plug-in has no word table: its sweeps need empty words,
// so `base` drops them there and only the word cases use `all`.
std::vector<Case> ImageCases(bool singleImage) {
  // The final 1 sets J, and AsOneImageList depends on it: its 1-by-J cells hold exactly one
  // element. Cases that build their own Sizes keep J at 1 for the same reason.
  const Sizes s = MakeSizes(3, 2, 2, 2, 1);
  const std::vector<Input> all = ImageInputs();
  // Position 7 is words. For the list targets `base` equals `all`, so cases that differ only in
  // which of the two they start from, such as valid_all_inputs and words_then_sweep, encode to the
  // same bytes.
  const std::vector<Input> base = singleImage ? With(all, 7, E()) : all;
  // Bad values sit just past a limit set by the sizes or another input: C_above_K and si_above_K
  // use 3 against K = 2, words_outside_V uses 4 against V = 3, and X_rows has 2 rows against N =
  // 3. Changing `s` or ImageInputs can turn such a case into a valid one. The "valid" in a name is
  // a label that nothing here checks.
  std::vector<Case> cases = {
      {"valid_all_inputs", 3, s, base},
      {"valid_four_inputs", 2, s, First(base, 4)},
      {"valid_five_inputs", 1, s, First(base, 5)},
      {"valid_six_inputs", 1, s, First(base, 6)},
      {"valid_seven_inputs", 3, s, First(base, 7)},
      {"valid_ten_inputs", 3, s, With(First(all, 10), 7, E())},
      {"valid_no_observations", 3, s, With(First(base, 7), 1, E())},
      {"valid_sparse_A", 3, s,
       With(base, 0, Sp(kNxN, {0, 0.5, 1, 0.5, 0, 0, 1, 0, 0}))},
      {"valid_sparse_A_no_words", 3, s,
       With(With(base, 0, Sp(kNxN, {1, 0.5, 0, 0.5, 1, 0, 0, 0, 1})), 7, E())},
      {"valid_empty_NI", 3, s, With(base, 3, E())},
      {"valid_NI_fractional", 3, s, With(base, 3, D(kMxN, {0, 2.9}, 1, 2))},
      {"valid_seed_wraps", 3, s, With(base, 10, S(k2p32))},
      {"valid_seed_negative", 3, s, With(base, 10, S(-1))},
      {"valid_lambda_zero", 3, s, With(base, 6, D(k1xK, {0, 0}))},
      {"valid_lambda_one", 3, s, With(base, 6, D(k1xK, {1, 1}))},
      {"valid_complex_NI", 1, s, With(base, 3, Cx(k1x1, {1}, {1}))},
      {"valid_zero_sites", 3, MakeSizes(0, 0, 2, 2, 1), base},
      {"valid_one_site", 3, MakeSizes(1, 1, 2, 2, 1), base},
      {"valid_alpha_zero_entry", 2, s, With(base, 2, D(k1xK, {0, 1}))},
      {"valid_denormal_affinity", 2, s,
       With(base, 0, D(kNxN, {4.9e-324, 4.9e-324, 4.9e-324}))},
      {"valid_affinity_huge", 2, s, With(base, 0, D(kNxN, {1e300, -1e300, 1e300}))},
      {"valid_many_topics", 3, MakeSizes(3, 2, 2, 5, 1),
       With(With(base, 2, D(k1xK, {1, 1, 1, 1, 1})), 6, D(k1xK, {0.5}))},
      {"valid_more_outputs", 5, s, base},
      {"valid_words_no_sweep", 3, s, With(all, 3, D(kMxN, {0, 0}, 1, 2))},
      {"words_then_sweep", 3, s, all},
      // Per-image check, in its order.
      {"class_of_A", 1, s, With(base, 0, Cls(mxSINGLE_CLASS, kNxN))},
      {"class_of_seed", 1, s, With(base, 10, Cls(mxINT32_CLASS))},
      {"class_of_X_logical", 1, s, With(base, 1, Cls(mxLOGICAL_CLASS, kNxD))},
      {"class_of_alpha_char", 1, s, With(base, 2, Cls(mxCHAR_CLASS, k1xK))},
      {"class_struct", 1, s, With(base, 4, Op(false))},
      {"class_function", 1, s, With(base, 5, Op(true))},
      {"class_twelve_inputs", 1, s,
       [&] { std::vector<Input> v = base; v.push_back(Cls(mxUINT8_CLASS)); return v; }()},
      {"count_three", 1, s, First(base, 3)},
      {"count_none", 1, s, {}},
      {"count_twelve", 1, s, [&] { std::vector<Input> v = base; v.push_back(S(1)); return v; }()},
      {"count_thirteen", 1, s,
       [&] { std::vector<Input> v = base; v.push_back(S(1)); v.push_back(S(1)); return v; }()},
      {"A_not_square", 1, s, With(base, 0, D(kN1xN, {1}))},
      {"X_rows", 1, s, With(base, 1, D(kMxN, {1}, 2, 2))},
      {"alpha_scalar", 1, s, With(base, 2, S(1))},
      {"alpha_matrix", 1, s, With(base, 2, D(kMxN, {1}, 2, 2))},
      {"alpha_empty", 1, s, With(First(base, 4), 2, E())},
      {"NI_matrix", 1, s, With(base, 3, D(kMxN, {1}, 2, 2))},
      {"C_row", 1, s, With(base, 4, D(k1xN, {1, 2, 1}))},
      {"C_short", 1, s, With(base, 4, D(k1x1, {1}))},
      {"si_row", 1, s, With(base, 5, D(k1xN, {1, 2, 1}))},
      {"si_zero_by_one", 1, s, With(base, 5, D(k0x1, {}))},
      {"lambda_size", 1, s, With(base, 6, S(0.5))},
      {"eight_inputs", 1, s, First(all, 8)},
      {"nine_inputs_empty", 1, s, With(With(First(all, 9), 7, E()), 8, E())},
      {"words_size", 1, s, With(all, 7, D(kMxN, {1, 2}, 2, 1))},
      {"V_not_scalar", 1, s, With(all, 8, D(kMxN, {3, 3}, 1, 2))},
      {"V_empty", 1, s, With(all, 8, E())},
      {"Eta_not_scalar", 1, s, With(all, 9, E())},
      {"sparse_X", 1, s, With(base, 1, Sp(kNxD, {1, 2, 3, 4, 5, 1}))},
      {"sparse_NI", 1, s, With(base, 3, Sp(k1x1, {1}))},
      {"sparse_words", 1, s, With(base, 7, Sp(kNx1, {1, 2, 3}))},
      {"NI_negative", 1, s, With(base, 3, S(-1))},
      {"NI_NaN", 1, s, With(base, 3, S(kNaN))},
      {"NI_Inf", 1, s, With(base, 3, S(kInf))},
      {"NI_2p32", 1, s, With(base, 3, S(k2p32))},
      {"NI_huge", 1, s, With(base, 3, S(1e300))},
      {"seed_NaN", 1, s, With(base, 10, S(kNaN))},
      {"seed_Inf", 1, s, With(base, 10, S(-kInf))},
      {"seed_huge", 1, s, With(base, 10, S(1e300))},
      {"seed_empty", 1, s, With(base, 10, E())},
      // Setters.
      {"alpha_negative", 1, s, With(base, 2, D(k1xK, {1, -1}))},
      {"alpha_NaN", 1, s, With(base, 2, D(k1xK, {kNaN, 1}))},
      {"C_zero", 1, s, With(base, 4, D(kNx1, {1, 0, 1}))},
      {"C_above_K", 1, s, With(base, 4, D(kNx1, {1, 3, 1}))},
      {"C_NaN", 1, s, With(base, 4, D(kNx1, {kNaN, 1, 1}))},
      {"C_huge", 1, s, With(base, 4, D(kNx1, {1e300, 1, 1}))},
      {"si_half", 1, s, With(base, 5, D(kNx1, {0.5, 0, 0}))},
      {"si_above_K", 1, s, With(base, 5, D(kNx1, {0, 3, 0}))},
      {"si_huge", 1, s, With(base, 5, D(kNx1, {0, k2p32, 0}))},
      {"si_all_pinned", 2, s, With(base, 5, D(kNx1, {1, 2, 2}))},
      {"si_NaN", 2, s, With(base, 5, D(kNx1, {kNaN, -1, -0.0}))},
      {"lambda_negative", 1, s, With(base, 6, D(k1xK, {-1, 0.5}))},
      {"lambda_above_one", 1, s, With(base, 6, D(k1xK, {0.5, 2}))},
      {"lambda_NaN", 1, s, With(base, 6, D(k1xK, {kNaN, 0.5}))},
      {"lambda_without_X", 1, s, With(base, 1, E())},
      {"X_NaN", 1, s, With(base, 1, D(kNxD, {1, kNaN, 3, 4, 5, 1}))},
      {"X_Inf", 1, s, With(base, 1, D(kNxD, {1, kInf, 3, 4, 5, 1}))},
      {"X_zero_columns", 3, s, With(base, 1, D(kMxN, {}, 3, 0))},
      {"X_identical_rows", 3, s, With(base, 1, D(kNxD, {1, 1, 1, 1, 1, 1}))},
      {"X_huge", 3, s, With(base, 1, D(kNxD, {1e300, -1e300, 1e300, 4, 5, 1}))},
      {"words_zero", 1, s, With(all, 7, D(kNx1, {1, 0, 2}))},
      {"words_negative", 1, s, With(all, 7, D(kNx1, {-1, 1, 2}))},
      {"words_NaN", 1, s, With(all, 7, D(kNx1, {kNaN, 1, 2}))},
      {"words_outside_V", 1, s, With(all, 7, D(kNx1, {1, 4, 2}))},
      {"words_huge", 1, s, With(all, 7, D(kNx1, {1, k2p32, 2}))},
      {"V_huge", 1, s, With(all, 8, S(k2p31))},
      {"V_Inf", 1, s, With(all, 8, S(kInf))},
      {"V_zero", 1, s, With(all, 8, S(0))},
      {"Eta_NaN", 2, s, With(all, 9, S(kNaN))},
      {"Eta_negative", 2, s, With(all, 9, S(-1))},
      {"Eta_positive_no_words", 2, s, With(all, 7, E())},
      // Sweep and likelihood.
      {"affinity_NaN", 2, s, With(base, 0, D(kNxN, {kNaN, kNaN, kNaN, kNaN}))},
      {"affinity_Inf", 2, s, With(base, 0, D(kNxN, {kInf, -kInf, kInf}))},
      {"affinity_negative", 2, s, With(base, 0, D(kNxN, {-1, -1, -1}))},
      {"alpha_zero_likelihood", 2, s, With(base, 2, D(k1xK, {0, 0}))},
      {"alpha_huge", 2, s, With(base, 2, D(k1xK, {1e300, 1e300}))},
      {"alpha_Inf", 2, s, With(base, 2, D(k1xK, {kInf, 1}))},
  };
  return cases;
}

// Wraps every input of a single-image case but NI in a 1x1 cell.
Case AsOneImageList(const Case& c) {
  Case list = c;
  // Position 3 stays plain because the images share one NI. The bound is the case's own input
  // count, so count_none passes through unchanged and the surplus inputs of count_thirteen are
  // wrapped too.
  for (size_t i = 0; i < list.inputs.size(); ++i)
    if (i != 3) list.inputs[i] = CellOf(kCell1xJ, {c.inputs[i]});
  return list;
}

// Two images (3 and 2 sites), each input a 1x2 cell; `change` replaces
// position `at` of image `image` (or the shared NI when at == 3).
std::vector<Input> TwoImageInputs(int at = -1, int image = -1, Input change = nullptr,
                                  size_t count = 11) {
  // With the defaults, at = -1 matches no position, so the empty `change` is never stored or
  // called. When at is 3, image is ignored. Otherwise image must be 0 or 1, or elements.at()
  // throws.
  const std::vector<Input> one = ImageInputs();
  std::vector<Input> inputs;
  // count may be at most 11, the length of `one`, which is indexed unchecked. A count not above
  // `at` drops the change without notice.
  for (size_t i = 0; i < count; ++i) {
    if (i == 3) {
      inputs.push_back(at == 3 ? change : one[3]);
      continue;
    }
    // Both images share one description, but the shapes resolve separately: words is 3x1 for the
    // first image and 2x1 for the second, and A is 3x3 and then 2x2, so the second needs just four
    // of the nine listed values.
    std::vector<Input> elements = {one[i], one[i]};
    if (static_cast<int>(i) == at) elements.at(image) = change;
    // Two elements in a 1-by-J cell are right only when the case's Sizes has images = 2.
    inputs.push_back(CellOf(kCell1xJ, elements));
  }
  return inputs;
}

std::vector<Case> ListCases() {
  const Sizes s = MakeSizes(3, 2, 2, 2, 2);
  std::vector<Case> cases;
  // The wrapped cases keep their own sizes with J = 1; `s` with J = 2 is for the two-image cases
  // below.
  for (const Case& c : ImageCases(false)) cases.push_back(AsOneImageList(c));
  // The prefix keeps these file names apart from those of the cases added below, since both groups
  // land in the same folder.
  for (Case& c : cases) c.name = "one_image_" + c.name;
  // Most cases here change one element of one image, so that the two images disagree or the second
  // alone is bad. In topics_differ K is 3, so the first alpha is 1x3 while the second is an
  // explicit 1x2.
  std::vector<Case> more = {
      {"two_images_valid", 4, s, TwoImageInputs()},
      {"two_images_valid_no_words", 4, s,
       [] {
         std::vector<Input> v = TwoImageInputs();
         // Both images lose their words together. Emptying one of them gives words_missing or
         // words_only_second instead.
         v[7] = CellOf(kCell1xJ, {E(), E()});
         return v;
       }()},
      {"two_images_four_inputs", 4, s, TwoImageInputs(-1, -1, nullptr, 4)},
      {"two_images_seven_inputs", 4, s, TwoImageInputs(-1, -1, nullptr, 7)},
      {"two_images_unused_words", 4, s, TwoImageInputs(8, 0, S(5))},
      {"two_images_sparse", 4, s, TwoImageInputs(0, 1, Sp(kNxN, {0, 1, 1, 0}))},
      {"not_cell", 1, s, ImageInputs()},
      {"incoherent_cells", 1, s,
       [] {
         std::vector<Input> v = TwoImageInputs();
         // With J = 2 this cell is 1x3 while the other per-image inputs stay 1x2, so the lists
         // disagree on the number of images.
         v[1] = CellOf(kCell1xJ1, {E(), E(), E()});
         return v;
       }()},
      {"cell_column", 1, MakeSizes(3, 2, 2, 2, 1),
       [] {
         std::vector<Input> v = TwoImageInputs(-1, -1, nullptr, 4);
         // J is 1 here, so the two-element cells made by TwoImageInputs would not fit. All three
         // are replaced by 1x1 cells, and the count of 4 leaves just the plain NI besides them.
         for (size_t i : {0, 1, 2}) v[i] = CellOf(kCellJx1, {ImageInputs()[i]});
         return v;
       }()},
      {"cell_two_rows", 1, MakeSizes(3, 2, 2, 2, 2),
       [] {
         std::vector<Input> v = TwoImageInputs(-1, -1, nullptr, 4);
         // A 2x2 cell has four elements, more than the three site counts in the header. By the
         // format they take N = 3, 2, 3 and 3: the third image repeats the first, and the fourth
         // element falls back to image 1.
         for (size_t i : {0, 1, 2})
           v[i] = CellOf(
               kCellMxN,
               {ImageInputs()[i], ImageInputs()[i], ImageInputs()[i], ImageInputs()[i]},
               2, 2);
         return v;
       }()},
      {"no_images",
       1,
       MakeSizes(3, 2, 2, 2, 0),
       {CellOf(kCell1xJ, {}), CellOf(kCell1xJ, {}), CellOf(kCell1xJ, {}), S(1)}},
      {"missing_element", 1, s, TwoImageInputs(2, 1, Missing())},
      {"missing_A", 1, s, TwoImageInputs(0, 0, Missing())},
      {"nested_cell", 1, s, TwoImageInputs(1, 1, CellOf(kCell1xJ, {E(), E()}))},
      {"NI_cell", 1, s, TwoImageInputs(3, 0, CellOf(kCell1xJ, {S(1), S(1)}))},
      {"topics_differ", 1, MakeSizes(3, 2, 2, 3, 2),
       TwoImageInputs(2, 1, D(kMxN, {1, 1}, 1, 2))},
      {"dictionary_differs", 1, s, TwoImageInputs(8, 1, S(4))},
      {"words_missing", 1, s, TwoImageInputs(7, 1, E())},
      {"words_only_second", 1, s, TwoImageInputs(7, 0, E())},
      {"table_too_large", 1, s,
       [] {
         std::vector<Input> v = TwoImageInputs();
         // Both images get the same 2^31, so the size of V is what stands out and not a difference
         // between the images, which dictionary_differs covers.
         v[8] = CellOf(kCell1xJ, {S(k2p31), S(k2p31)});
         return v;
       }()},
      {"second_image_bad_C", 1, s, TwoImageInputs(4, 1, D(kNx1, {0, 1}))},
      {"second_image_not_square", 1, s, TwoImageInputs(0, 1, D(kN1xN, {1}))},
      {"second_image_class", 1, s, TwoImageInputs(9, 1, Cls(mxINT64_CLASS))},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

std::vector<Case> NeighbourCases() {
  // J = 1 lets the 1-by-J cells of class_cell and k_cell hold their single element.
  const Sizes s = MakeSizes(3, 2, 2, 2, 1);
  // The matrix is symmetric with a zero diagonal, so it reads the same by rows or columns. Its
  // off-diagonal entries 1, 2 and 3 are distinct, which leaves no ties in a row.
  const Input dense = D(kNxN, {0, 1, 2, 1, 0, 3, 2, 3, 0});
  // Four entries are stored, joining site 1 to sites 2 and 3. Sites 2 and 3 have no entry for each
  // other, so they hold one neighbour each, enough for k = 1 but fewer than the 5 of
  // sparse_k_large.
  const Input sparse = Sp(kNxN, {0, 1, 2, 1, 0, 0, 2, 0, 0});
  std::vector<Case> cases;
  // Each output count from 1 to 5 is tried with both storage kinds. The counts outside that range,
  // 0 and 6, are separate cases below, and 6 is the most the header byte can ask for.
  for (int outputs = 1; outputs <= 5; ++outputs) {
    cases.push_back({"dense_" + std::to_string(outputs), outputs, s, {dense, S(1)}});
    cases.push_back({"sparse_" + std::to_string(outputs), outputs, s, {sparse, S(1)}});
  }
  // The second input is tried around N = 3: 0, 1, the fraction 2.9, 3 itself and 5, then negative,
  // NaN and 2^31. Both storage kinds appear, because the same number can be a different case for
  // each: 0 is given with dense and with sparse.
  std::vector<Case> more = {
      {"dense_k0", 5, s, {dense, S(0)}},
      {"dense_k_fraction", 5, s, {dense, S(2.9)}},
      {"sparse_k_large", 5, s, {sparse, S(5)}},
      {"empty", 5, s, {E(), S(1)}},
      {"empty_sparse", 5, s, {Sp(k0x0, {}), S(1)}},
      {"sparse_all_zero", 5, s, {Sp(kNxN, {0}), S(1)}},
      {"dense_negative", 5, s, {D(kNxN, {-1, 1, 2, 1, -1, 3}), S(1)}},
      {"dense_Inf", 5, s, {D(kNxN, {kInf, 1, 2, 1, -kInf, 3}), S(1)}},
      {"dense_denormal", 5, s, {D(kNxN, {4.9e-324, 0, 0, 0, 0, 0, 0, 0, 0}), S(1)}},
      {"one_site", 5, MakeSizes(1, 1, 2, 2, 1), {D(kNxN, {0}), S(0)}},
      {"no_outputs", 0, s, {dense, S(1)}},
      {"six_outputs", 6, s, {dense, S(1)}},
      {"one_input", 1, s, {dense}},
      {"no_inputs", 1, s, {}},
      {"three_inputs", 1, s, {dense, S(1), S(1)}},
      {"not_square", 1, s, {D(kN1xN, {1}), S(1)}},
      {"not_square_sparse", 1, s, {Sp(kN1xN, {1}), S(1)}},
      {"class_single", 1, s, {Cls(mxSINGLE_CLASS, kNxN, {0, 1, 2}), S(1)}},
      {"class_cell", 1, s, {CellOf(kCell1xJ, {dense}), S(1)}},
      {"complex", 1, s, {Cx(kNxN, {0, 1}, {1}), S(1)}},
      {"k_NaN", 1, s, {dense, S(kNaN)}},
      {"k_huge", 1, s, {dense, S(k2p31)}},
      {"k_negative", 1, s, {dense, S(-1)}},
      {"k_N", 1, s, {dense, S(3)}},
      {"k_sparse_zero", 1, s, {sparse, S(0)}},
      {"k_empty", 1, s, {dense, E()}},
      {"k_cell", 1, s, {dense, CellOf(kCell1xJ, {S(1)})}},
      {"k_struct", 1, s, {dense, Op(false)}},
      {"NaN_distance", 1, s, {D(kNxN, {0, kNaN, 1}), S(1)}},
      {"NaN_distance_sparse", 1, s, {Sp(kNxN, {0, kNaN, 1}), S(1)}},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

std::vector<Case> WordCountCases() {
  // N is 4 here, not 3 as in the other groups, to match the four-value lists below. Cases with
  // explicit sizes, such as the 4x2 labels, repeat that 4 and must change along with it.
  const Sizes s = MakeSizes(4, 2, 2, 2, 1);
  // With labels {1, 1, 2, 2} the sites pair up as (1,1), (2,1), (2,2) and (3,2). The largest word
  // is 3 and the largest label 2, exactly the limits that "valid" passes, so word_outside needs
  // just a 4 and label_outside a 3.
  const Input words = D(kNx1, {1, 2, 2, 3});
  const Input labels = D(kNx1, {1, 1, 2, 2});
  return {
      {"valid", 1, s, {words, labels, S(3), S(2)}},
      {"valid_label_columns",
       1,
       s,
       {words, D(kMxN, {1, 1, 2, 2, 2, 2, 1, 1}, 4, 2), S(3), S(2)}},
      {"valid_fractional", 1, s, {words, D(kNx1, {1.0, 2.9, 1, 2}), S(3.0), S(2.9)}},
      {"valid_no_sites",
       1,
       MakeSizes(0, 0, 2, 2, 1),
       {D(k0x1, {}), D(k0x1, {}), S(4), S(3)}},
      {"three_inputs", 1, s, {words, labels, S(3)}},
      {"five_inputs", 1, s, {words, labels, S(3), S(2), S(1)}},
      {"no_output", 0, s, {words, labels, S(3), S(2)}},
      {"two_outputs", 2, s, {words, labels, S(3), S(2)}},
      {"words_row", 1, s, {D(k1xN, {1, 2, 2, 3}), labels, S(3), S(2)}},
      {"labels_incompatible", 1, s, {words, D(kMxN, {1}, 2, 2), S(3), S(2)}},
      {"labels_short", 1, s, {words, D(kMxN, {1, 2}, 2, 1), S(3), S(2)}},
      {"labels_no_columns", 1, s, {words, D(kMxN, {}, 4, 0), S(3), S(2)}},
      {"V_one", 1, s, {words, labels, S(1), S(2)}},
      {"K_one", 1, s, {words, labels, S(3), S(1)}},
      {"V_negative", 1, s, {words, labels, S(-1), S(2)}},
      {"K_NaN", 1, s, {words, labels, S(3), S(kNaN)}},
      {"V_2p32", 1, s, {words, labels, S(k2p32), S(2)}},
      {"K_huge_output", 1, s, {words, labels, S(3), S(k2p31)}},
      {"V_empty", 1, s, {words, labels, E(), S(2)}},
      {"K_cell", 1, s, {words, labels, S(3), CellOf(kCell1xJ, {S(2)})}},
      {"word_outside", 1, s, {D(kNx1, {1, 4, 2, 3}), labels, S(3), S(2)}},
      {"word_zero", 1, s, {D(kNx1, {0, 1, 2, 3}), labels, S(3), S(2)}},
      {"word_NaN", 1, s, {D(kNx1, {kNaN, 1, 2, 3}), labels, S(3), S(2)}},
      {"label_outside", 1, s, {words, D(kNx1, {1, 3, 1, 2}), S(3), S(2)}},
      {"label_huge", 1, s, {words, D(kNx1, {1, 1e300, 1, 2}), S(3), S(2)}},
      {"sparse_words", 1, s, {Sp(kNx1, {1, 2, 2, 3}), labels, S(3), S(2)}},
      {"single_labels",
       1,
       s,
       {words, Cls(mxSINGLE_CLASS, kNx1, {1, 1, 2, 2}), S(3), S(2)}},
      {"complex_words", 1, s, {Cx(kNx1, {1, 2, 2, 3}, {1}), labels, S(3), S(2)}},
      {"struct_words", 1, s, {Op(false, kNx1), labels, S(3), S(2)}},
  };
}

bool MakeDirectory(const std::string& path) {
  // A directory left by an earlier run counts as success, so the generator can be run again on the
  // same place. One level is created per call, so the parent must already exist. An ordinary file
  // of that name also gives EEXIST; the failure then shows up when something is created beneath
  // it.
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

bool WriteCases(const std::string& root, const std::string& target,
                const std::vector<Case>& cases) {
  // root must exist by now, which main sees to. The first failure ends the loop, and files already
  // written stay in place.
  const std::string folder = root + "/" + target;
  if (!MakeDirectory(folder)) return false;
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Encode(c);
    const std::string path = folder + "/" + c.name;
    // A file of the same name is replaced, but files of cases since renamed or removed are not
    // deleted.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write. Its
    // result matters as well, because buffered bytes may not reach the disk until then and a full
    // disk can first show here.
    if (std::fclose(file) != 0 || !written) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  // Built once because three targets take the same calls; each gets its own copy in its own
  // folder.
  std::vector<Case> list = ListCases();
  // The && chain fixes the order: the root directory first, then one target after another. It
  // stops at the first failure, leaving later targets unwritten and errno for perror to report.
  bool ok = MakeDirectory(root) &&
            WriteCases(root, "zel_sample_image", ImageCases(true)) &&
            WriteCases(root, "zel_sample_images", list) &&
            WriteCases(root, "zel_sample_images_shared", list) &&
            WriteCases(root, "zel_sample_images_lda", list) &&
            WriteCases(root, "neighbour_affinity", NeighbourCases()) &&
            WriteCases(root, "topic_word_counts", WordCountCases());
  if (!ok) {
    std::perror("make_fuzz_corpus");
    return 1;
  }
  return 0;
}
