/*
 * Checks the lookups and setters of the two configuration types and the integer power function.
 * Lookups of keys that are set pass a fallback different from the expected value, so a missed key
 * cannot look like a hit.
 */
#include "Config/Config.h"

#include <gtest/gtest.h>

#include <thread>

#include "Struct/Struct.h"

using namespace zandrel;

TEST(Config, DefaultsAndLookups) {
    const MConfig& d = *defaultMConfig();
    EXPECT_EQ(d.getIParamDef("ttSize", 0), 524288);
    EXPECT_EQ(d.getIParamDef("maxDepth", 7), 20);
    EXPECT_EQ(d.getIParamDef("MaxDepth", 7), 7);  // keys are case-sensitive
    EXPECT_EQ(d.getIParamDef("logLevel", 9), 0);
    EXPECT_EQ(d.getIParamDef("firstDepth", 9), 1);
    EXPECT_EQ(d.getIParamDef("graceMs", 9), 200);
    EXPECT_EQ(d.getIParamDef("ttWindow", 9), 0);
    // Integer and text settings are separate name spaces.
    EXPECT_FALSE(d.getIParam("evalParamsFile").has_value());
    EXPECT_EQ(d.getSParamDef("evalParamsFile", "x"), "evalParams");
    EXPECT_FALSE(d.getSParam("logLevel").has_value());
    // The exact counts match the keys looked up above, so a default added later fails here until
    // the test is extended.
    EXPECT_EQ(d.mcIParams->size(), 6u);
    EXPECT_EQ(d.mcSParams->size(), 1u);

    const GConfig g = defaultGConfig();
    EXPECT_EQ(g.getIParamDef("maxDepth", 0), 20);
    EXPECT_EQ(g.getSParamDef("nothing", "dflt"), "dflt");
}

TEST(Config, SettersReturnNewValues) {
    const GConfig d = defaultGConfig();
    const GConfig changed = d.setIParam("ttSize", 1024);
    EXPECT_EQ(changed.getIParamDef("ttSize", 0), 1024);
    // The source of a change keeps its value; only the returned configuration has the new one.
    EXPECT_EQ(d.getIParamDef("ttSize", 0), 524288);
    EXPECT_EQ(changed.setIParam("ttSize", 5).setIParam("ttSize", 6).getIParamDef("ttSize", 0), 6);
    const GConfig named = d.setSParam("evalParamsFile", "other");
    EXPECT_EQ(named.getSParamDef("evalParamsFile", ""), "other");
    EXPECT_EQ(named.getIParamDef("maxDepth", 0), 20);
    EXPECT_EQ(d.getSParamDef("evalParamsFile", ""), "evalParams");
}

TEST(Config, LoadYieldsDefaults) {
    // maxDepth is set to 3 first, so that the 20 found afterwards shows the earlier setting was
    // dropped.
    auto loaded = defaultMConfig()->setIParam("maxDepth", 3)->loadConfig("any source");
    EXPECT_EQ(loaded->getIParamDef("maxDepth", 0), 20);
}

// Results wrap modulo 2^32: 3^21 is 10460353203, and less 2 * 4294967296 that leaves 1870418611.
// The exponent of 10^12 is there to show up an implementation that multiplies once per unit of the
// exponent.
TEST(Config, IntPower) {
    struct Case {
        int32_t base;
        int64_t exp;
        int32_t result;
    } cases[] = {
        {2, 19, 524288}, {7, 0, 1},           {0, 0, 1},   {2, 31, INT32_MIN},      {2, 32, 0},
        {-3, 3, -27},    {3, 21, 1870418611}, {10, 1, 10}, {1, 1000000000000LL, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(intPower(c.base, c.exp), c.result) << c.base << "^" << c.exp;
    try {
        intPower(3, -1);
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), "Negative exponent");
    }
}

TEST(Config, DefaultsBuiltOnceAcrossThreads) {
    // Each thread writes its own element and both are joined before the comparison, so no lock is
    // needed.
    const MConfig* seen[2] = {};
    std::thread a([&] { seen[0] = defaultMConfig().get(); });
    std::thread b([&] { seen[1] = defaultMConfig().get(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}
