/*
 * Derives each entry's fields from its key alone, so a read-back entry can be checked without a
 * copy of what was stored. Differing fields are written to the stream as they are found; lost keys
 * are only counted, and the total follows the last check.
 */
#include "tools/hashbench/HashBench.h"

#include <random>
#include <string>

#include "Config/Config.h"

namespace zandrel::hashbench {

std::vector<uint64_t> makeZKeys(std::span<const uint32_t> values) {
    std::vector<uint64_t> keys;
    keys.reserve(values.size() / 2);
    // The values 1, 2, 3 give one key, 1 * 2^32 + 2 = 4294967298; adding to i instead of
    // subtracting from size() keeps an empty span from wrapping around.
    for (size_t i = 0; i + 1 < values.size(); i += 2)
        keys.push_back((static_cast<uint64_t>(values[i]) << 32) | values[i + 1]);
    return keys;
}

const std::vector<uint64_t>& testItems() {
    static const std::vector<uint64_t> items = [] {
        std::mt19937 gen(0);
        std::vector<uint32_t> draws(2 * testItemCount);
        // The standard fixes the output of std::mt19937, so the keys are the same on every
        // platform.
        for (uint32_t& d : draws) d = static_cast<uint32_t>(gen());
        return makeZKeys(draws);
    }();
    return items;
}

void fieldMismatch(std::ostream& out, uint64_t key, std::string_view label, std::string_view read,
                   std::string_view expected) {
    out << " # " << key << ' ' << label << " differ: " << read << " should be " << expected << '\n';
}

bool checkItem(std::ostream& out, uint64_t key, const std::optional<TTResult>& read) {
    if (!read) return false;
    const TTResult want = itemFields(key);
    const auto number = [&](std::string_view label, int32_t got, int32_t expected) {
        if (got != expected) fieldMismatch(out, key, label, std::to_string(got), std::to_string(expected));
    };
    number("Depth", read->ttDepth, want.ttDepth);
    number("Type ", read->ttType, want.ttType);
    number("Score", read->ttScore, want.ttScore);
    if (read->ttMove != want.ttMove) fieldMismatch(out, key, "Move ", showMove(read->ttMove), showMove(want.ttMove));
    number("Nodes", read->ttNodes, want.ttNodes);
    return true;
}

void storeAndCheck(std::span<const uint64_t> keys, std::ostream& out) {
    const TransTab table = newCache(defaultGConfig());
    const Cache& cache = table.cache();
    // All stores come before the first read, so an entry that a later key pushed out counts as not
    // found.
    for (uint64_t key : keys) {
        const TTResult f = itemFields(key);
        writeCache(cache, key, f.ttDepth, f.ttType, f.ttScore, f.ttMove, f.ttNodes);
    }
    int64_t notFound = 0;
    for (uint64_t key : keys)
        if (!checkItem(out, key, readCache(cache, key))) ++notFound;
    out << "Not found: " << notFound << '\n';
}

void storeAndCheck(std::ostream& out) { storeAndCheck(testItems(), out); }

}  // namespace zandrel::hashbench
