// Finds the magic multipliers of the sliding-piece attack tables and prints
// them as the two arrays of src/Moves/MagicNumbers.h.
//
// A multiplier is taken only when it is a perfect hash of the square's
// relevant-occupancy mask: every subset of the mask gets an index of its own
// below 2^bits (so the largest index is 2^bits - 1 and every table entry is
// used). The builder's slice sizes and offsets rely on that. Six multipliers
// are fixed in advance and only checked; the others come from sparse random
// candidates of a generator seeded per piece kind and square, so the output
// does not depend on the number of threads or on timing.
//
//   cmake --build build --target findmagics && ./build/findmagics
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "Moves/GenMagics.h"

using namespace zandrel;

namespace {

constexpr uint64_t baseSeed = 0x5A414E4452454C31ULL;

struct Fixed {
    bool fileRank;
    Square square;
    uint64_t magic;
};

constexpr Fixed fixedMagics[] = {
    {true, 0, 0x0080004000976080ULL},  {true, 1, 0x1040400010002000ULL},  {true, 63, 0x1001040311802142ULL},
    {false, 0, 0x001024B002420160ULL}, {false, 1, 0x1008080140420021ULL}, {false, 63, 0x0010140848044010ULL},
};

// The subsets of a mask, by the carry-rippler walk.
std::vector<uint64_t> subsetsOf(uint64_t mask) {
    std::vector<uint64_t> out;
    uint64_t x = 0;
    do {
        out.push_back(x);
        x = (x - mask) & mask;
    } while (x != 0);
    return out;
}

// True when every subset lands on an index of its own.
bool isPerfect(uint64_t magic, const std::vector<uint64_t>& subsets, int bits, std::vector<uint32_t>& seen,
               uint32_t& stamp) {
    ++stamp;
    const int shift = 64 - bits;
    for (uint64_t x : subsets) {
        const uint64_t i = (x * magic) >> shift;
        if (seen[i] == stamp) return false;
        seen[i] = stamp;
    }
    return true;
}

struct Result {
    uint64_t magic = 0;
    uint64_t tries = 0;
    bool fixedOk = true;
};

Result findFor(bool fileRank, Square s) {
    const uint64_t mask = relevantMask(fileRank, s);
    const int bits = std::popcount(mask);
    const auto subsets = subsetsOf(mask);
    std::vector<uint32_t> seen(size_t{1} << bits, 0);
    uint32_t stamp = 0;
    Result res;
    for (const Fixed& f : fixedMagics) {
        if (f.fileRank == fileRank && f.square == s) {
            res.magic = f.magic;
            res.fixedOk = isPerfect(f.magic, subsets, bits, seen, stamp);
            return res;
        }
    }
    std::mt19937_64 rng(baseSeed ^ (uint64_t{fileRank} << 8) ^ static_cast<uint64_t>(s));
    for (;;) {
        const uint64_t m = rng() & rng() & rng();
        ++res.tries;
        // A multiplier that brings few mask bits into the top byte rarely works.
        if (std::popcount((mask * m) & 0xFF00000000000000ULL) < 6) continue;
        if (isPerfect(m, subsets, bits, seen, stamp)) {
            res.magic = m;
            return res;
        }
    }
}

}  // namespace

int main() {
    std::array<std::array<Result, 64>, 2> results;
    std::vector<std::thread> workers;
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned w = 0; w < n; ++w) {
        workers.emplace_back([&, w] {
            for (unsigned job = w; job < 128; job += n) {
                const bool fileRank = job < 64;
                const Square s = static_cast<Square>(job % 64);
                results[fileRank ? 0 : 1][s] = findFor(fileRank, s);
            }
        });
    }
    for (auto& t : workers) t.join();

    bool allOk = true;
    const char* names[2] = {"rookMagics", "bishopMagics"};
    for (int k = 0; k < 2; ++k) {
        std::printf("inline constexpr std::array<uint64_t, 64> %s = {\n", names[k]);
        for (Square s = 0; s < 64; ++s) {
            std::printf("%s0x%016llXULL,%s", s % 4 == 0 ? "    " : " ",
                        static_cast<unsigned long long>(results[k][s].magic), s % 4 == 3 ? "\n" : "");
        }
        std::printf("};\n");
    }
    for (int k = 0; k < 2; ++k) {
        uint64_t tries = 0;
        for (Square s = 0; s < 64; ++s) {
            tries += results[k][s].tries;
            if (!results[k][s].fixedOk) {
                allOk = false;
                std::fprintf(stderr, "%s[%d]: the fixed multiplier is not a perfect hash\n", names[k], s);
            }
        }
        std::fprintf(stderr, "%s: %llu candidates tried\n", names[k], static_cast<unsigned long long>(tries));
    }
    return allOk ? 0 : 1;
}
