// The tuning tools' real text form: fixed examples, and the forms read back.
// (Random doubles against an exact reference: TuningReal_slowtest.cpp.)
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "Eval/EvalParamFile.h"
#include "Struct/Struct.h"

using namespace zandrel;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(TuningReal, Examples) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {12.0, "12.0"},
        {0.5, "0.5"},
        {1234567.5, "1234567.5"},
        {1.0e7, "1.0e7"},
        {5.0e-2, "5.0e-2"},
        {12345678.0, "1.2345678e7"},
        {-15.0, "-15.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {5.0e-324, "5.0e-324"},
        {1.0e23, "9.999999999999999e22"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-inf, "-Infinity"},
        {inf, "Infinity"},
        {9999999.0, "9999999.0"},
        {100.0, "100.0"},
        {0.0123, "1.23e-2"},
        {0.01, "1.0e-2"},
        {0.1, "0.1"},
        {0.25, "0.25"},
        {320.0, "320.0"},
        {-12.5, "-12.5"},
        {1523.75, "1523.75"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
    };
    for (const auto& c : cases) EXPECT_EQ(showTuningReal(c.v), c.text) << c.text;
    // The shortest round trip keeps the value that lies on a midpoint.
    EXPECT_EQ(showReal(1.0e23), "1.0e23");
}

// Every form the tools write is read back exactly by the parameter-file reader.
TEST(TuningReal, ParameterFileReaderReadsEveryForm) {
    const double values[] = {12.0, -0.0, 5.0e-324, 1.0e23, 0.0123, -inf, 1.0 / 3.0, -2.5e-300, 4.0e299};
    for (double v : values) {
        const std::optional<double> back = parseParamValue(showTuningReal(v));
        ASSERT_TRUE(back) << showTuningReal(v);
        EXPECT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(v)) << showTuningReal(v);
    }
    EXPECT_TRUE(std::isnan(*parseParamValue(showTuningReal(std::nan("")))));
}

}  // namespace
