// The tuning tools' real text form against an exact reference computed with
// Python's fractions, on two thousand and more doubles chosen where the
// digits are hard to get right; each text also reads back to its double.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/OutsideProgram.h"
#include "support/TempDir.h"

#include "Struct/Struct.h"

using namespace zandrel;

namespace {
// The reference generates the digits from the definition with exact
// fractions: k is the least exponent with the upper midpoint at most 10^k;
// then, digit count n = 1, 2, ..., the truncation t of x to n digits is taken
// when it lies strictly above the lower midpoint, t + 10^(k-n) when that lies
// strictly below the upper one, the nearer of the two when both do, the
// raised one on a tie.
constexpr const char* referenceScript = R"PY(
import math, struct, sys
from fractions import Fraction

def layout(digits, k):
    if 0 <= k <= 7:
        if k == 0:
            return "0." + digits
        if len(digits) <= k:
            return digits + "0" * (k - len(digits)) + ".0"
        return digits[:k] + "." + digits[k:]
    return digits[0] + "." + (digits[1:] or "0") + "e" + str(k - 1)

def text(bits):
    x = struct.unpack("<d", struct.pack("<Q", bits))[0]
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "-Infinity" if x < 0 else "Infinity"
    if math.copysign(1.0, x) < 0:
        return "-" + text(bits & ~(1 << 63))
    if x == 0:
        return "0.0"
    X = Fraction(x)
    below = Fraction(math.nextafter(x, 0.0))
    up = math.nextafter(x, math.inf)
    above = X + (X - below) if math.isinf(up) else Fraction(up)
    lo = (X + below) / 2
    hi = (X + above) / 2
    k = 0
    while hi > Fraction(10) ** k:
        k += 1
    while hi <= Fraction(10) ** (k - 1):
        k -= 1
    n = 1
    while True:
        unit = Fraction(10) ** (k - n)
        d = math.floor(X / unit)
        t = d * unit
        low = t > lo
        high = t + unit < hi
        if low or high:
            if low and high:
                d += 1 if X - t >= t + unit - X else 0
            elif high:
                d += 1
            digits = str(d).zfill(n)
            assert len(digits) == n and digits[0] != "0"
            return layout(digits, k)
        n += 1

for line in sys.stdin:
    print(text(int(line, 16)))
)PY";

std::vector<uint64_t> testPatterns() {
    std::mt19937_64 rng(20261217);
    std::vector<uint64_t> bits;
    for (int i = 0; i < 600; ++i) bits.push_back(rng());  // any pattern
    for (int i = 0; i < 600; ++i) {                       // 2^-40 .. 2^40: both layouts
        const uint64_t exponent = 1023 - 40 + rng() % 81;
        bits.push_back((rng() & 0x800FFFFFFFFFFFFFULL) | (exponent << 52));
    }
    for (int i = 0; i < 300; ++i) bits.push_back(rng() & 0x800FFFFFFFFFFFFFULL);  // subnormals
    for (uint64_t e = 0; e < 2047; e += 3) bits.push_back(e << 52);               // powers of two
    // Integers beyond 2^53 and doubles next to powers of ten: there the
    // midpoints to the neighbours are short decimals, so the exclusion of
    // both midpoints and the rule for ties decide the digits.
    for (int i = 0; i < 300; ++i) {
        const uint64_t exponent = 1023 + 53 + rng() % 12;
        bits.push_back((rng() & 0x000FFFFFFFFFFFF0ULL) | (exponent << 52));
    }
    for (int n = 15; n <= 60; ++n)
        for (int64_t step = -2; step <= 2; ++step)
            bits.push_back(std::bit_cast<uint64_t>(std::pow(10.0, n)) + static_cast<uint64_t>(step));
    for (uint64_t b :
         std::initializer_list<uint64_t>{1, 2, 0x000FFFFFFFFFFFFFULL, 0x0010000000000000ULL, 0x7FEFFFFFFFFFFFFFULL,
                                         std::bit_cast<uint64_t>(1.0e23), std::bit_cast<uint64_t>(0.3)})
        bits.push_back(b);
    return bits;
}

TEST(TuningReal, RandomDoublesMatchExactReferenceAndReadBack) {
    ZANDREL_OUTSIDE_PROGRAM(python, "python3");
    const std::vector<uint64_t> bits = testPatterns();

    const zandrel::testing::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    {
        std::ofstream(dir / "ref.py") << referenceScript;
        std::ofstream in(dir / "bits.txt");
        char buf[24];
        for (uint64_t b : bits) {
            std::snprintf(buf, sizeof buf, "%016llx\n", static_cast<unsigned long long>(b));
            in << buf;
        }
    }
    const std::string cmd = "'" + python + "' " + (dir / "ref.py").string() + " < " + (dir / "bits.txt").string() +
                            " > " + (dir / "out.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    std::ifstream out(dir / "out.txt");
    std::string expected;
    size_t checked = 0;
    for (uint64_t b : bits) {
        ASSERT_TRUE(std::getline(out, expected)) << "reference output ends early";
        const double x = std::bit_cast<double>(b);
        const std::string text = showTuningReal(x);
        EXPECT_EQ(text, expected) << std::hex << b;
        if (!std::isnan(x)) {
            const double back = std::strtod(text.c_str(), nullptr);
            EXPECT_EQ(std::bit_cast<uint64_t>(back), b) << text;
        }
        ++checked;
    }
    EXPECT_EQ(checked, bits.size());
}

}  // namespace
