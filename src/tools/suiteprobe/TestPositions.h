// The built-in test positions: 97 rows from thirteen test suites, in the
// order in which the runner analyses them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zandrel::suiteprobe {

// One row. The runner reads only the FEN and the expected move; the id
// ("<suite>.<three digits>") and the suite's points text ("move=points, ...",
// the expected move first with 10, empty in some rows) are kept for the
// reader of the table.
struct TestPosition {
    std::string_view fen;       // six fields, always "... - 0 1"
    std::string_view bestMove;  // as the suite writes it: "Ncxd5", "Qxd3+"
    std::string_view id;
    std::string_view points;
};

inline constexpr std::size_t testPositionCount = 97;

extern const std::array<TestPosition, testPositionCount> testPositions;

}  // namespace zandrel::suiteprobe
