// Deeper leaf counts through the node layer under this engine's rules.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/NodeFixture.h"
#include "support/SlowMoves.h"

namespace zandrel {
namespace {

// Each case under a stable name: its position and depth.
struct DeepCase {
    const char* position;
    testing::PerftCase perft;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DeepCase.
void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.position << " depth " << c.perft.depth; }

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kiwipeteFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The counts follow this engine's rules, so standard perft numbers cannot replace them: the start
// position at depth 5 gives 4865351 here, against 4865609 in standard chess.
const DeepCase deepCases[] = {
    {"start", {startFen, 4, 197281}},
    {"start", {startFen, 5, 4865351}},
    {"start", {startFen, 6, 119048441}},
    {"kiwipete", {kiwipeteFen, 3, 97718}},
    {"kiwipete", {kiwipeteFen, 4, 4063401}},
    {"rookEnding", {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 671300}},
    {"promotions", {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 306361}},
    {"promotionCapture", {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 54007}},
};

class DeepPerft : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepPerft, LeafCount) {
    const testing::PerftCase& c = GetParam().perft;
    // Each case sets up its own node from the FEN, so no position carries over between cases.
    testing::NodeFixture f(c.fen);
    EXPECT_EQ(testing::nodePerft(f.node, c.depth), c.nodes) << c.fen << " depth " << c.depth;
}

INSTANTIATE_TEST_SUITE_P(EngineRules, DeepPerft, ::testing::ValuesIn(deepCases),
                         [](const ::testing::TestParamInfo<DeepCase>& info) {
                             // The suffix must be unique and hold only letters, digits and
                             // underscores, as in start_depth4. A new row therefore needs a plain
                             // position name and a depth not yet used with it.
                             return std::string(info.param.position) + "_depth" +
                                    std::to_string(info.param.perft.depth);
                         });

}  // namespace
}  // namespace zandrel
