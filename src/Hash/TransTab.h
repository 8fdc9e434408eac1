// The transposition table's handle and entry.
#pragma once

#include <cstdint>

namespace zandrel {

// One entry: two 64-bit words; four entries make a 64-byte cell.
struct PCacheEn {
    uint64_t lo = 0;
    uint64_t hi = 0;
};

// The table handle: copies share the table's memory, which its owner frees.
struct Cache {
    PCacheEn* memory = nullptr;
    uint64_t mask = 0;    // number of entries - 1
    uint64_t lomask = 0;  // mask with its two lowest bits cleared
    uint64_t mimask = 0;  // complement of mask
    uint64_t gen = 0;     // generation, 0..63

    friend bool operator==(const Cache&, const Cache&) = default;
};

}  // namespace zandrel
