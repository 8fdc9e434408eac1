// weightfit's samples: the reader of the lines of "theVectors.txt", the
// samples packed for fast dot products, and the fit objective over them.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel::weightfit {

// A line that is not a sample.
struct SampleParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One line of the file: the position's features and those of its successors.
struct Sample {
    std::vector<double> root;
    std::vector<std::vector<double>> successors;
    friend bool operator==(const Sample&, const Sample&) = default;
};

// Parentheses may enclose the pair, a list or a number, nested this deep at
// most, so that a crafted line cannot exhaust the stack.
inline constexpr int maxParenDepth = 1000;

// The sample of a line "(" list "," list of lists ")". Blanks (space, tab,
// CR, VT, FF) may stand around every token; numbers are decimal: an optional
// "-", digits, an optional fraction and an optional exponent, each read as
// the nearest double. Throws SampleParseError saying what is wrong where.
Sample parseSample(std::string_view line);

// The lines of a file's bytes: split at each line feed; a last line without
// one counts, a line feed at the very end starts no further line.
std::vector<std::string_view> splitLines(std::string_view bytes);

// The samples in one contiguous block. A sample whose successors all have
// one length keeps them in groups of `groupWidth`, component by component,
// so that the dot products of a group run side by side; any other sample
// keeps its vectors one after the other. Every product is taken in double
// precision, whatever the storage.
class SampleSet {
public:
    static constexpr int groupWidth = 8;

    void add(const Sample& s);
    size_t size() const { return refs_.size(); }
    // The number of products one objective call computes with n weights.
    int64_t productCount(size_t n) const;

    // The sum of |w_i|, plus for every sample with successors (d - m)^2,
    // where d is the root's dot product with w and m the largest of the
    // successors' (dot products over the common leading components). The
    // terms are summed from the first sample on, starting at 0, each dot
    // product by increasing index from 0, and the absolute sum is added last.
    double objective(std::span<const double> w) const;

    // Keeps the values as floats when every one is a float exactly (features
    // are small integers): half the memory to stream per objective call, the
    // same products and sums. A later add undoes it. (16-bit integers would
    // stream less but convert more slowly, and measured slower.)
    void compact();
    bool isCompact() const { return compact_; }

private:
    struct Ref {
        size_t root;  // offset of the root vector in data_
        uint32_t rootLen;
        uint32_t count;  // successors
        size_t succ;     // offset of the successors' block
        uint32_t len;    // their common length; ragged when noLength
        size_t lens;     // ragged: offset of their lengths in lens_
    };
    static constexpr uint32_t noLength = UINT32_MAX;

    template <typename T>
    double objectiveOver(const T* data, std::span<const double> w) const;
    template <typename T>
    double successorMax(const T* data, const Ref& r, std::span<const double> w) const;

    std::vector<double> data_;   // emptied when compact
    std::vector<float> floats_;  // the same values when compact
    bool compact_ = false;
    std::vector<uint32_t> lens_;
    std::vector<Ref> refs_;
};

// The objective of weightfit over the lines of a file's bytes, read when it
// is first called: a line that is not a sample throws SampleParseError
// naming the line's number (from 1).
class FitObjective {
public:
    explicit FitObjective(std::string bytes);
    size_t lineCount() const { return lines_.size(); }
    double operator()(std::span<const double> w);
    const SampleSet& samples();

private:
    std::string bytes_;
    std::vector<std::string_view> lines_;  // into bytes_
    SampleSet set_;
    bool parsed_ = false;
};

}  // namespace zandrel::weightfit
