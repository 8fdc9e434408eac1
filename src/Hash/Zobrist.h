// The 781 Zobrist keys: one per colour, piece and square (index
// 384*colour + 64*piece + square), the side-to-move key 768, the castling
// keys 769..772 and eight spare keys.
#pragma once

#include <array>
#include <cstdint>

#include "Struct/Struct.h"

namespace zandrel {

inline constexpr int zobKeyCount = 781;

namespace zobrist_detail {

// The 32-bit Mersenne twister, written out so that the keys are compile-time
// constants; it yields the same words as std::mt19937.
class Mt19937 {
public:
    constexpr explicit Mt19937(uint32_t seed) {
        mt_[0] = seed;
        for (uint32_t i = 1; i < n; ++i) mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + i;
    }
    constexpr uint32_t operator()() {
        if (index_ >= n) twist();
        uint32_t y = mt_[index_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }

private:
    static constexpr uint32_t n = 624, m = 397;
    constexpr void twist() {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t y = (mt_[i] & 0x80000000u) | (mt_[(i + 1) % n] & 0x7FFFFFFFu);
            mt_[i] = mt_[(i + m) % n] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
        }
        index_ = 0;
    }
    uint32_t mt_[n]{};
    uint32_t index_ = n;
};

}  // namespace zobrist_detail

inline constexpr uint32_t zobSeed = 118863;

// Two draws make one key, the first in the upper half. Both draws are taken
// as unsigned 32-bit words: sign-extending the second would give half of the
// keys an upper half of all ones.
inline constexpr uint64_t w32Tow64(uint32_t first, uint32_t second) {
    return (static_cast<uint64_t>(first) << 32) | second;
}

inline constexpr std::array<uint64_t, zobKeyCount> zobKeys = [] {
    std::array<uint64_t, zobKeyCount> keys{};
    zobrist_detail::Mt19937 rng(zobSeed);
    for (auto& k : keys) {
        const uint32_t first = rng();
        k = w32Tow64(first, rng());
    }
    return keys;
}();

inline constexpr std::array<int32_t, 6> zobBaseWhite = {0, 64, 128, 192, 256, 320};
inline constexpr std::array<int32_t, 6> zobBaseBlack = {384, 448, 512, 576, 640, 704};

inline constexpr uint64_t zobKey768 = zobKeys[768];
inline constexpr uint64_t zobKey769 = zobKeys[769];
inline constexpr uint64_t zobKey770 = zobKeys[770];
inline constexpr uint64_t zobKey771 = zobKeys[771];
inline constexpr uint64_t zobKey772 = zobKeys[772];

// The key of a piece of colour c and kind p on square s.
constexpr uint64_t pieceKey(Color c, Piece p, Square s) { return zobKeys[384 * c + 64 * p + s]; }

}  // namespace zandrel
