// The transposition-table check: entries derived from fixed pseudo-random
// keys are stored in a new table and read back; every field that comes back
// different is reported, and the keys whose entries were lost are counted.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "Hash/TransTab.h"

namespace zandrel::hashbench {

inline constexpr size_t testItemCount = 100000;

// Keys from 32-bit values taken two at a time: the first gives the upper
// half, the second the lower. An unpaired last value is not used.
std::vector<uint64_t> makeZKeys(std::span<const uint32_t> values);

// The first 100000 keys from std::mt19937 seeded with 0, made on first use
// and kept for the life of the process.
const std::vector<uint64_t>& testItems();

// The five entry fields of a key. They overlap in the key's low bits and each
// fits the width the table keeps it in; the score is capped at 20000.
constexpr TTResult itemFields(uint64_t key) {
    const auto score = static_cast<int32_t>(key & 0xFFFF);
    return {static_cast<int32_t>(key & 0x1F), static_cast<int32_t>(key & 3), score < 20000 ? score : 20000,
            static_cast<Move>(key & 0x7FFFF), static_cast<int32_t>(key & 0x7FFFFFFF)};
}

// " # <key> <label> differ: <read> should be <expected>" and a line end.
void fieldMismatch(std::ostream& out, uint64_t key, std::string_view label, std::string_view read,
                   std::string_view expected);

// Compares what the table gave for a key with the key's own fields, writing
// one mismatch line per differing field (Depth, Type, Score, Move, Nodes).
// Returns whether the key was found; a found entry counts as found whatever
// its fields.
bool checkItem(std::ostream& out, uint64_t key, const std::optional<TTResult>& read);

// One run over the given keys: a new table of the built-in size, all keys
// stored, then all read back and checked in the same order, then
// "Not found: <count>". The table is freed when the run ends.
void storeAndCheck(std::span<const uint64_t> keys, std::ostream& out);

// One run over testItems(): the benchmark's timed unit.
void storeAndCheck(std::ostream& out);

}  // namespace zandrel::hashbench
