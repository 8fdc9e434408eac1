/*
 * Reads sample lines into one flat array of numbers and evaluates the fit error over it. A
 * LineReader walks a line with a single cursor and yields a Sample; SampleSet::add copies that
 * into the array and notes its offsets in a Ref, and the objective visits the Refs in the order of
 * adding. FitObjective joins the two: it splits the bytes when constructed, but parses, packs and
 * compacts at the first call of samples(), through which each evaluation goes. Offsets count
 * elements, not bytes, so they hold for the double and the float array alike.
 */
#include "tools/weightfit/FitSamples.h"

#include <algorithm>
#include <cmath>

#include "Eval/EvalParamFile.h"

namespace zandrel::weightfit {

namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A reader over one line. Parentheses are counted in loops, never by
// recursion: the line's shape is fixed, only its wrappers vary.
class LineReader {
public:
    explicit LineReader(std::string_view text) : t_(text) {}

    Sample sample() {
        Sample s;
        const int opened = opens();
        if (opened == 0) fail("expected \"(\"");
        // The root list's own parentheses are known only at its end: those
        // closed before the comma are its own, the rest belong to the pair.
        expect('[');
        // In "((([1]),[[2]]))" three are opened and one is closed before the comma, so two are
        // left to close after the second list.
        numbersUntilClose(s.root);
        int closed = 0;
        while (take(')')) ++closed;
        // The pair's own parenthesis must still be open here: "([1])" opens one and closes one,
        // and fails for want of the comma.
        if (closed >= opened) fail("expected \",\"");
        expect(',');
        listOfLists(s.successors);
        closes(opened - closed);
        skipBlanks();
        if (i_ != t_.size()) fail("unexpected text after the sample");
        return s;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw SampleParseError(what + " at column " + std::to_string(i_ + 1));
    }
    void skipBlanks() {
        while (i_ < t_.size() && isBlank(t_[i_])) ++i_;
    }
    // Skips blanks even when the character does not match, so a caller can try one token after
    // another, and the column in an error points at the offending character instead of the blanks
    // before it.
    bool take(char c) {
        skipBlanks();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected \"") + c + "\"");
    }
    int opens() {
        int n = 0;
        while (take('('))
            if (++n > maxParenDepth) fail("parentheses nested too deep");
        return n;
    }
    void closes(int n) {
        while (n-- > 0) expect(')');
    }

    // Marks out the number's extent by hand and leaves the conversion to parseParamValue. What
    // does not belong to a number stays unread for the next expect: of "1.]" only "1" is taken,
    // and the "." then fails as a missing "]".
    double number() {
        const int wrapped = opens();
        skipBlanks();
        const size_t begin = i_;
        if (i_ < t_.size() && t_[i_] == '-') ++i_;
        const size_t digits = i_;
        while (i_ < t_.size() && isDigit(t_[i_])) ++i_;
        // At least one digit is required, which keeps out the words NaN and Infinity that
        // parseParamValue itself accepts.
        if (i_ == digits) fail("expected a number");
        if (i_ + 1 < t_.size() && t_[i_] == '.' && isDigit(t_[i_ + 1])) {
            i_ += 1;
            while (i_ < t_.size() && isDigit(t_[i_])) ++i_;
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            // Looks ahead with j and moves the cursor only once a digit is found, so an "e"
            // without an exponent is not swallowed.
            size_t j = i_ + 1;
            if (j < t_.size() && (t_[j] == '+' || t_[j] == '-')) ++j;
            if (j < t_.size() && isDigit(t_[j])) {
                while (j < t_.size() && isDigit(t_[j])) ++j;
                i_ = j;
            }
        }
        const std::optional<double> v = parseParamValue(t_.substr(begin, i_ - begin));
        if (!v) fail("expected a number");
        closes(wrapped);
        return *v;
    }

    // The numbers of a list whose "[" is read, and its "]".
    void numbersUntilClose(std::vector<double>& out) {
        // An empty list is settled first, since the loop below demands a number after "[" and
        // after each comma.
        if (take(']')) return;
        do out.push_back(number());
        while (take(','));
        expect(']');
    }
    void numberList(std::vector<double>& out) {
        const int wrapped = opens();
        expect('[');
        numbersUntilClose(out);
        closes(wrapped);
    }
    void listOfLists(std::vector<std::vector<double>>& out) {
        const int wrapped = opens();
        expect('[');
        if (!take(']')) {
            // The new vector is filled in place; its reference is used up before the next
            // emplace_back may move the elements.
            do numberList(out.emplace_back());
            while (take(','));
            expect(']');
        }
        closes(wrapped);
    }

    std::string_view t_;
    size_t i_ = 0;
};

// Sum of products by increasing index from 0, over the common length.
template <typename T>
inline double dot(const T* a, size_t na, std::span<const double> w) {
    // Components beyond the shorter operand count as 0: three features against two weights give
    // two products.
    const size_t n = std::min(na, w.size());
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) s += static_cast<double>(a[i]) * w[i];
    return s;
}

// The larger as the fold over the successors takes it: a later value
// replaces the current one when the current is not greater.
inline double larger(double current, double next) { return current <= next ? next : current; }

}  // namespace

Sample parseSample(std::string_view line) { return LineReader(line).sample(); }

std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t begin = 0;
    // "a\n\nb\n" gives "a", "" and "b". Without a final line feed, begin ends one past the size,
    // which stops the loop as well.
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        if (end == std::string_view::npos) end = bytes.size();
        lines.push_back(bytes.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

void SampleSet::add(const Sample& s) {
    if (compact_) {
        // Widening floats to doubles is exact, so the values added before come back unchanged and
        // the offsets in refs_ stay right.
        data_.assign(floats_.begin(), floats_.end());
        floats_ = {};
        compact_ = false;
    }
    Ref r{};
    // Offsets are noted before the values are appended, and are kept instead of pointers because
    // data_ may move as it grows.
    r.root = data_.size();
    r.rootLen = static_cast<uint32_t>(s.root.size());
    data_.insert(data_.end(), s.root.begin(), s.root.end());
    r.count = static_cast<uint32_t>(s.successors.size());
    r.succ = data_.size();
    const bool uniform = std::all_of(s.successors.begin(), s.successors.end(),
                                     [&](const auto& u) { return u.size() == s.successors.front().size(); });
    // With no successors all_of is true, so the second test is needed to keep front() from being
    // called on an empty list.
    if (uniform && !s.successors.empty()) {
        // Ten successors of length 3 take two groups of 3 * 8 = 24 values, 48 in all; component 2
        // of successor 9 is in group 1, lane 1, at 24 + 2 * 8 + 1 = 41.
        r.len = static_cast<uint32_t>(s.successors.front().size());
        // Group g holds component i of its successors at [i * width + lane];
        // lanes past the last successor hold 0 and are never read back.
        for (size_t g = 0; g < s.successors.size(); g += groupWidth)
            for (size_t i = 0; i < r.len; ++i)
                for (size_t lane = 0; lane < groupWidth; ++lane)
                    data_.push_back(g + lane < s.successors.size() ? s.successors[g + lane][i] : 0.0);
    } else {
        r.len = noLength;
        r.lens = lens_.size();
        for (const auto& u : s.successors) {
            lens_.push_back(static_cast<uint32_t>(u.size()));
            data_.insert(data_.end(), u.begin(), u.end());
        }
    }
    refs_.push_back(r);
}

// Follows the objective's own loops: samples without successors are skipped and the padding lanes
// are not counted. A root and two successors of length 3 with n = 2 give 2 + 2 * 2 = 6.
int64_t SampleSet::productCount(size_t n) const {
    int64_t total = 0;
    for (const Ref& r : refs_) {
        if (r.count == 0) continue;
        total += std::min<size_t>(r.rootLen, n);
        if (r.len != noLength) {
            total += static_cast<int64_t>(r.count) * std::min<size_t>(r.len, n);
        } else {
            for (uint32_t k = 0; k < r.count; ++k) total += std::min<size_t>(lens_[r.lens + k], n);
        }
    }
    return total;
}

void SampleSet::compact() {
    if (compact_) return;
    // 0.5 survives the round trip through float and 0.1 does not; a single such value keeps the
    // whole set in doubles.
    const auto isFloat = [](double x) { return static_cast<double>(static_cast<float>(x)) == x; };
    if (!std::all_of(data_.begin(), data_.end(), isFloat)) return;
    floats_.assign(data_.begin(), data_.end());
    data_ = {};
    compact_ = true;
}

// Finds the largest successor dot product, over either storage layout. The caller must skip
// samples with no successors, for which the 0 returned would be no real maximum.
template <typename T>
double SampleSet::successorMax(const T* data, const Ref& r, std::span<const double> w) const {
    if (r.len == noLength) {
        const T* u = data + r.succ;
        double m = 0;
        for (uint32_t k = 0; k < r.count; ++k) {
            const uint32_t len = lens_[r.lens + k];
            const double v = dot(u, len, w);
            // The first value replaces the initial 0, so products of -3 and -5 give -3 and not 0.
            m = k == 0 ? v : larger(m, v);
            u += len;
        }
        return m;
    }
    const size_t n = std::min<size_t>(r.len, w.size());
    const T* block = data + r.succ;
    double m = 0;
    for (uint32_t g = 0; g < r.count; g += groupWidth) {
        // Each lane is one successor's dot product, summed by index as dot() does.
        double acc[groupWidth] = {};
        for (size_t i = 0; i < n; ++i) {
            const double wi = w[i];
            const T* col = block + i * groupWidth;
            // Runs over all eight lanes, padding included, to keep the loop's width fixed.
            for (int lane = 0; lane < groupWidth; ++lane) acc[lane] += static_cast<double>(col[lane]) * wi;
        }
        // With ten successors the second group has two real lanes. The zeros of the other six must
        // stay out of the comparison, where they would beat negative products.
        const uint32_t lanes = std::min<uint32_t>(groupWidth, r.count - g);
        for (uint32_t lane = 0; lane < lanes; ++lane) m = g + lane == 0 ? acc[0] : larger(m, acc[lane]);
        // Advances by the stored length, not by n: components beyond the weights are unused but
        // still take up room.
        block += static_cast<size_t>(r.len) * groupWidth;
    }
    return m;
}

double SampleSet::objective(std::span<const double> w) const {
    return compact_ ? objectiveOver(floats_.data(), w) : objectiveOver(data_.data(), w);
}

// With w = (1, -2), root (4, 1) and successors (1, 0) and (0, 1), d is 2 and the largest successor
// product is 1, so the sample adds 1; with |1| + |-2| = 3 the result is 4.
template <typename T>
double SampleSet::objectiveOver(const T* data, std::span<const double> w) const {
    double terms = 0.0;
    for (const Ref& r : refs_) {
        if (r.count == 0) continue;
        const double d = dot(data + r.root, r.rootLen, w);
        const double diff = d - successorMax(data, r, w);
        terms += diff * diff;
    }
    double a = 0.0;
    for (double x : w) a += std::fabs(x);
    return a + terms;
}

// The lines are views into bytes_, so they are split from the member and not from the parameter,
// and bytes_ must not change afterwards.
FitObjective::FitObjective(std::string bytes) : bytes_(std::move(bytes)) { lines_ = splitLines(bytes_); }

const SampleSet& FitObjective::samples() {
    if (!parsed_) {
        // Filled apart and moved into place only when all lines are read: after an error set_ is
        // untouched, and the next call starts again from the first line.
        SampleSet set;
        for (size_t k = 0; k < lines_.size(); ++k) {
            try {
                set.add(parseSample(lines_[k]));
            } catch (const SampleParseError& e) {
                throw SampleParseError("line " + std::to_string(k + 1) + ": " + e.what());
            }
        }
        set.compact();
        set_ = std::move(set);
        parsed_ = true;
    }
    return set_;
}

double FitObjective::operator()(std::span<const double> w) { return samples().objective(w); }

}  // namespace zandrel::weightfit
