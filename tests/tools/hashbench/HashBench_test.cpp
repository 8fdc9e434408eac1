#include "tools/hashbench/HashBench.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/ChildProcess.h"

namespace zandrel::hashbench {
namespace {

// Cell bits of the built-in table (2^19 entries, four to a cell).
constexpr uint64_t cellBits = 0x7FFFC;

std::string runOver(std::initializer_list<uint64_t> keys) {
    std::ostringstream out;
    const std::vector<uint64_t> items(keys);
    storeAndCheck(items, out);
    return out.str();
}

TEST(HashBench, KeysPairDrawsHighThenLow) {
    const uint32_t draws[] = {0x01234567, 0x89ABCDEF, 0xFFFFFFFF, 0, 7};
    EXPECT_EQ(makeZKeys(draws), (std::vector<uint64_t>{0x0123456789ABCDEF, 0xFFFFFFFF00000000}));
    EXPECT_EQ(testItems().size(), testItemCount);
}

// In a table of generation 0 only a cell's first slot is ever replaced, so a
// key is found exactly when it was the last one stored in its cell.
TEST(HashBench, RunCountsTheKeysThatLaterStoresDisplaced) {
    std::unordered_map<uint64_t, uint64_t> lastInCell;
    for (uint64_t key : testItems()) lastInCell[key & cellBits] = key;
    int64_t model = 0;
    for (uint64_t key : testItems()) model += lastInCell[key & cellBits] != key;
    EXPECT_EQ(model, 29915);

    std::ostringstream out;
    storeAndCheck(out);
    EXPECT_EQ(out.str(), "Not found: " + std::to_string(model) + "\n");
    // A second run starts from a new table and says the same.
    std::ostringstream again;
    storeAndCheck(again);
    EXPECT_EQ(again.str(), out.str());
}

TEST(HashBench, CraftedItems) {
    const uint64_t a = 0x1234'5678'0000'4321, sameCell = a ^ (uint64_t{1} << 40), otherCell = a ^ 0x100;
    struct Case {
        const char* what;
        std::initializer_list<uint64_t> keys;
        std::string out;
    };
    const Case cases[] = {
        {"no items", {}, "Not found: 0\n"},
        {"every item found", {a, otherCell}, "Not found: 0\n"},
        {"a repeated key is found twice", {a, sameCell, a}, "Not found: 1\n"},
        {"an entry displaced by a later store", {a, sameCell}, "Not found: 1\n"},
        // The low 16 bits 0xFFFF give a score part of 65535, stored and
        // expected as 20000.
        {"score part above 20000", {0xABCD'0000'0001'FFFF}, "Not found: 0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(runOver(c.keys), c.out) << c.what;
    EXPECT_EQ(itemFields(0xFFFF).ttScore, 20000);
    EXPECT_EQ(itemFields(20000).ttScore, 20000);
    EXPECT_EQ(itemFields(19999).ttScore, 19999);
}

// A key with no bits outside its cell matches an empty slot, so once its own
// entry is displaced the table answers it with the zeroed entry: a found item
// whose fields differ.
TEST(HashBench, ZeroedEntryGivesMismatchLines) {
    const uint64_t bare = 0x100, displacer = bare | (uint64_t{1} << 40);
    EXPECT_EQ(runOver({bare, displacer}),
              " # 256 Score differ: 0 should be 256\n"
              " # 256 Move  differ: a1a1 should be e1a1\n"
              " # 256 Nodes differ: 0 should be 256\n"
              "Not found: 0\n");
}

TEST(HashBench, MismatchLinesPerLabel) {
    // Expected fields of this key: depth 7, type 3, score 20000, move
    // 0x7FFE7 (h8h5, promotion bit and queen bits set), nodes 0x7FFFFFE7.
    const uint64_t key = 0xFFFF'FFFF'FFFF'FFE7;
    const TTResult want = itemFields(key);
    ASSERT_EQ(want, (TTResult{7, 3, 20000, 0x7FFE7, 0x7FFFFFE7}));

    std::ostringstream all;
    EXPECT_TRUE(checkItem(all, key, TTResult{0, 1, -5, makePromoMove(Knight, 52, 60), -2}));
    EXPECT_EQ(all.str(),
              " # 18446744073709551591 Depth differ: 0 should be 7\n"
              " # 18446744073709551591 Type  differ: 1 should be 3\n"
              " # 18446744073709551591 Score differ: -5 should be 20000\n"
              " # 18446744073709551591 Move  differ: e7e8n should be h8h5q\n"
              " # 18446744073709551591 Nodes differ: -2 should be 2147483623\n");

    std::ostringstream none;
    EXPECT_TRUE(checkItem(none, key, want));
    EXPECT_FALSE(checkItem(none, key, std::nullopt));
    EXPECT_EQ(none.str(), "");
}

TEST(HashBench, ProgramListsItsOneBenchmark) {
    if (std::string_view(ZANDREL_HASHBENCH_PROGRAM).empty()) {
        GTEST_SKIP() << "hashbench is not built: Google Benchmark was not found";
    }
    EXPECT_EQ(testing::runProgram(ZANDREL_HASHBENCH_PROGRAM " --benchmark_list_tests"),
              (testing::ProgramRun{0, "sto ret\n"}));
}

}  // namespace
}  // namespace zandrel::hashbench
