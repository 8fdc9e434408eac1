// signature: searches the signature positions (tests/support/Signature.h),
// one line per position "NAME depth D nodes N score S move M", then
// "total nodes T" and the time it took.
#include <chrono>
#include <cstdio>
#include <exception>

#include "support/Signature.h"

int main() {
    using namespace zandrel;
    try {
        ensureMagicTables();
        const auto start = std::chrono::steady_clock::now();
        int64_t total = 0;
        for (const testing::SignaturePos& sp : testing::signaturePositions) {
            const testing::SignatureResult r = testing::signatureSearch(sp);
            std::printf("%-15s depth %2d nodes %9lld score %6d move %s\n", sp.name, sp.depth,
                        static_cast<long long>(r.nodes), r.score, r.move.c_str());
            total += r.nodes;
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("total nodes %lld\n", static_cast<long long>(total));
        std::printf("time %.3f s, %.0f nodes/s\n", secs, static_cast<double>(total) / secs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "signature: %s\n", e.what());
        return 1;
    }
    return 0;
}
