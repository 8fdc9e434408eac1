/*
 * Checks the text form of an EvolveState in both directions, along with the fractions it contains
 * and the rules for names. evolveStateText prints a state and readEvolveState parses it;
 * exampleState and exampleText are the same state in both forms, and most tests alter one of them
 * and compare the outcome. States are compared through expectSameState, because plain equality is
 * wrong for NaN and for the sign of zero. A change to the printed format means changing the
 * example state and its text together, and the failure cases as well, since they search that text
 * for exact pieces.
 */
#include "Struct/Evolve.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "FatalText.h"

using namespace zandrel;
using zandrel::testing::failureOf;

namespace {

// The example state of three players with two parameters.
EvolveState exampleState() {
    // Returns a new state on each call, so a test may alter its copy freely.
    EvolveState s;
    s.evName = "t1";
    s.evPopCount = 3;
    s.evPhase = EvolvePhase::Play;
    s.evDistrib = {2, {0.5, -12.0}, {1.0e-2, 3.25}};
    s.evCycle = 4;
    s.evPParams = {{"p1", {0.5, -12.0}}, {"p2", {0.625, 1.0e7}}};
    s.evActSucc = {{"p1", makeFraction(3, 2)}, {"p2", makeFraction(1, 4)}};
    // One game has a result and the other has none, so that the text shows both the Just and the
    // Nothing form.
    s.evCurTour = Tournament{"t1-4", {"p1", "p2", "p3"}, {Pairing{{0, 1}, MatchScore{1, 0, 1}}, Pairing{{0, 2}, {}}}};
    return s;
}

// The raw pieces join without a separator, so the blank at the end of a piece is part of the text.
// Reals switch to an exponent by size: 0.01 is printed as 1.0e-2 and ten million as 1.0e7, while
// 0.5 and 3.25 stay plain.
const std::string exampleText =
    R"(Evs {evName = "t1", evPopCount = 3, evPhase = Play, evDistrib = (2,([0.5,-12.0],[1.0e-2,3.25])), )"
    R"(evCycle = 4, evPParams = [("p1",[0.5,-12.0]),("p2",[0.625,1.0e7])], evActSucc = [("p1",3 % 2),("p2",1 % 4)], )"
    R"(evCurTour = Just (Tournament {event = "t1-4", players = ["p1","p2","p3"], games = [Pairing {pair = (0,1), )"
    R"(result = Just (1,0,1)},Pairing {pair = (0,2), result = Nothing}]}), evWitness = Nothing, evWitSucc = []})";

// Reals compared by bits, NaNs by being NaN: == would call -0.0 and 0.0 equal.
void expectSameReals(const std::vector<double>& a, const std::vector<double>& b) {
    // Guards the indexing of b below. The assertion leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]))
            EXPECT_TRUE(std::isnan(b[i]));
        else
            EXPECT_EQ(std::bit_cast<uint64_t>(a[i]), std::bit_cast<uint64_t>(b[i])) << a[i];
    }
}

// Compares field by field, so that a failure names the field that differs and the reals go through
// the comparison by bits.
void expectSameState(const EvolveState& a, const EvolveState& b) {
    EXPECT_EQ(a.evName, b.evName);
    EXPECT_EQ(a.evPopCount, b.evPopCount);
    EXPECT_EQ(a.evPhase, b.evPhase);
    EXPECT_EQ(a.evDistrib.count, b.evDistrib.count);
    expectSameReals(a.evDistrib.centres, b.evDistrib.centres);
    expectSameReals(a.evDistrib.spreads, b.evDistrib.spreads);
    EXPECT_EQ(a.evCycle, b.evCycle);
    ASSERT_EQ(a.evPParams.size(), b.evPParams.size());
    for (size_t i = 0; i < a.evPParams.size(); ++i) {
        EXPECT_EQ(a.evPParams[i].first, b.evPParams[i].first);
        expectSameReals(a.evPParams[i].second, b.evPParams[i].second);
    }
    EXPECT_EQ(a.evActSucc, b.evActSucc);
    EXPECT_EQ(a.evCurTour, b.evCurTour);
    EXPECT_EQ(a.evWitness, b.evWitness);
    EXPECT_EQ(a.evWitSucc, b.evWitSucc);
}

}  // namespace

TEST(EvolveText, PrintsTheExampleByteForByte) {
    // Printing and reading are checked separately against the fixed text, since a mistake shared
    // by both would survive a mere round trip.
    EXPECT_EQ(evolveStateText(exampleState()), exampleText);
    expectSameState(readEvolveState(exampleText), exampleState());
}

// Collects the edge values: empty text and lists, the smallest 32-bit integer, negative zero, the
// smallest positive double and negative numbers in tuples. evPParams is left unset and prints as
// an empty list.
TEST(EvolveText, PrintsEveryKindOfValue) {
    EvolveState s;
    s.evName = "";
    s.evPopCount = std::numeric_limits<int32_t>::min();
    s.evPhase = EvolvePhase::Prepare;
    s.evDistrib = {-7, {}, {-0.0, 0.09, 5.0e-324}};
    s.evCycle = 0;
    // Fractions print in lowest terms, so 0/5 appears as 0 % 1 and the 4/2 below as 2 % 1.
    s.evActSucc = {{"z", makeFraction(0, 5)}};
    s.evCurTour = Tournament{"", {}, {Pairing{{-1, 2}, MatchScore{-1, 0, 2}}}};
    s.evWitness = "w";
    // A negative numerator is put in parentheses, giving (-3) % 4, while negative integers and
    // reals in tuples and lists stand without them.
    s.evWitSucc = {makeFraction(-3, 4), makeFraction(4, 2)};
    EXPECT_EQ(evolveStateText(s),
              R"(Evs {evName = "", evPopCount = -2147483648, evPhase = Prepare, evDistrib = (-7,([],[-0.0,9.0e-2,)"
              R"(5.0e-324])), evCycle = 0, evPParams = [], evActSucc = [("z",0 % 1)], evCurTour = Just (Tournament )"
              R"({event = "", players = [], games = [Pairing {pair = (-1,2), result = Just (-1,0,2)}]}), )"
              R"(evWitness = Just "w", evWitSucc = [(-3) % 4,2 % 1]})");
}

TEST(EvolveText, EscapesTexts) {
    const struct {
        // The raw bytes. The text that starts with a NUL byte gives its length of 14, since a
        // plain literal would end at that byte. Some literals are split in two because a C++ hex
        // escape takes in every hex digit that follows.
        std::string text;
        std::string printed;
    } cases[] = {
        {"a\"b\\c\nd", R"("a\"b\\c\nd")"},
        {"\x0eH", R"("\SO\&H")"},
        {"\x0eI", R"("\SOI")"},
        {"\xe9"
         "1",
         R"("\233\&1")"},
        {"\xe9x\xff", R"("\233x\255")"},
        {"\x7f", R"("\DEL")"},
        {"it's", R"("it's")"},
        {std::string("\0\x01\x02\x03\x04\x05\x06\a\b\t\n\v\f\r", 14),
         R"("\NUL\SOH\STX\ETX\EOT\ENQ\ACK\a\b\t\n\v\f\r")"},
        {"\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f",
         R"("\SI\DLE\DC1\DC2\DC3\DC4\NAK\SYN\ETB\CAN\EM\SUB\ESC\FS\GS\RS\US")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(showTextLiteral(c.text), c.printed);
        // The text is also sent through a whole state, to show that the reader finds where the
        // literal ends among the other fields.
        EvolveState s;
        s.evName = c.text;
        EXPECT_EQ(readEvolveState(evolveStateText(s)).evName, c.text) << c.printed;
    }
}

TEST(EvolveText, ReadsBackRandomStates) {
    // The fixed seed makes a build draw the same states on each run, so a failure can be repeated.
    std::mt19937_64 rng(20261217);
    // Gives 0 to n - 1; n must not be 0.
    auto below = [&](uint64_t n) { return static_cast<int64_t>(rng() % n); };
    // Builds 0 to 11 bytes, NUL and bytes above 127 included. About a third of them come from the
    // list of tricky bytes, so that pairs such as byte 14 before H turn up often enough.
    auto text = [&] {
        std::string t;
        const int64_t n = below(12);
        for (int64_t i = 0; i < n; ++i) {
            // Favour the bytes that the escapes single out.
            const char tricky[] = {'"', '\\', '\x0e', 'H', '1', '\x7f', '\0', '\n', '&', '\''};
            t += below(3) == 0 ? tricky[below(sizeof tricky)] : static_cast<char>(below(256));
        }
        return t;
    };
    // Half of the draws are special values and the rest are random bit patterns, which spread over
    // the whole range of exponents.
    auto real = [&] {
        switch (below(8)) {
            case 0: return std::numeric_limits<double>::quiet_NaN();
            case 1:
                return below(2) ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
            case 2: return below(2) ? -0.0 : 0.0;
            // The exponent runs from -1074 to 2097 - 1074 = 1023, so this gives powers of two from
            // the smallest subnormal up to the largest finite one.
            case 3: return std::ldexp(1.0, static_cast<int>(below(2098)) - 1074);
            default: {
                // A random pattern can be a NaN; it is replaced by 1.5 because the first case
                // already supplies NaNs.
                const double d = std::bit_cast<double>(rng());
                return std::isnan(d) ? 1.5 : d;
            }
        }
    };
    auto reals = [&] {
        std::vector<double> v(below(6));
        for (double& d : v) d = real();
        return v;
    };
    // Keeps the low 32 bits, so negative numbers are as likely as the others.
    auto int32 = [&] { return static_cast<int32_t>(rng()); };
    // The denominator is at least 1, which rules out both a zero and a sign change that could
    // overflow. A third of the denominators are the largest 64-bit value, and a third of the
    // numerators span the full range.
    auto fraction = [&] {
        const int64_t d = below(3) == 0 ? std::numeric_limits<int64_t>::max() : 1 + below(1000);
        const int64_t n = below(3) == 0 ? static_cast<int64_t>(rng()) : below(2001) - 1000;
        return makeFraction(n, d);
    };
    for (int round = 0; round < 300; ++round) {
        EvolveState s;
        s.evName = text();
        s.evPopCount = int32();
        // Relies on 0, 1 and 2 being the values of the phases.
        s.evPhase = static_cast<EvolvePhase>(below(3));
        s.evDistrib = {int32(), reals(), reals()};
        s.evCycle = int32();
        // The count is drawn once, when the loop starts, so each list gets 0 to 3 entries.
        for (int64_t i = below(4); i > 0; --i) s.evPParams.emplace_back(text(), reals());
        for (int64_t i = below(4); i > 0; --i) s.evActSucc.emplace_back(text(), fraction());
        if (below(2)) {
            Tournament t{text(), {}, {}};
            for (int64_t i = below(4); i > 0; --i) t.players.push_back(text());
            for (int64_t i = below(4); i > 0; --i) {
                Pairing p{{int32(), int32()}, {}};
                if (below(2)) p.result = MatchScore{int32(), int32(), int32()};
                t.games.push_back(p);
            }
            s.evCurTour = t;
        }
        if (below(2)) s.evWitness = text();
        for (int64_t i = below(4); i > 0; --i) s.evWitSucc.push_back(fraction());
        const std::string printed = evolveStateText(s);
        // Adds the printed state to the message of a failure in this round, which is enough to
        // reproduce it without the generator.
        SCOPED_TRACE(printed);
        const EvolveState back = readEvolveState(printed);
        expectSameState(back, s);
        // Printing the state again must give the same text, which also covers what the comparison
        // above lets pass, such as differences between NaNs.
        EXPECT_EQ(evolveStateText(back), printed);
    }
}

TEST(EvolveText, ReaderFreedoms) {
    // The same example state, written the ways a hand or another printer might.
    const std::string spread =
        "  ( (Evs {evName = \"t\\&1\",\n\tevPopCount = (3), evPhase = (Play),\n"
        "evDistrib = ((0x2,(([0.5,(-12)],[1.0e-2,3.25])))), evCycle = 0o4,\n"
        "evPParams = [(['p','1'],[5e-1,-12.0]),((\"p\\\n   \\2\",[0.625,10000000]))],\n"
        "evActSucc = [(\"p1\",6 % 4),(\"p2\",(-1) % (-4))],\n"
        "evCurTour = Just Tournament {event = \"\\x74\\o61\\45\\&4\", players = [\"p1\",\"p2\",\"p3\"],\n"
        "games = [(Pairing {pair = (0,1), result = Just ((1,0,1))}),Pairing {pair = ((0),2), result = (Nothing)}]},\n"
        "evWitness = Nothing, evWitSucc = []} ) )\r\n\n";
    // The numbers come in hex, octal and other spellings, and the fractions unreduced: 6 % 4
    // becomes 3 % 2 and (-1) % (-4) becomes 1 % 4. In the event name \x74 is t, \o61 is 1 and \45
    // is a hyphen, while \& adds nothing and keeps the 4 out of the number, so the result is t1-4.
    expectSameState(readEvolveState(spread), exampleState());

    const struct {
        // The bytes the reader should deliver. They are compared as a C string, so no case here
        // can contain a NUL byte.
        const char* name;
        // The literal as written in the state. Control bytes may be given by caret, by name or by
        // number: \^A and \SOH are both byte 1, and \14 is byte 14 in decimal. A list of
        // characters also counts as a text, and [] is the empty one.
        std::string text;
    } escapes[] = {
        {"\x01\x1b\x7f\x20", R"("\^A\^[\DEL\SP")"},
        {"\x01", R"("\SOH")"},
        {"\x0e"
         "H",
         R"("\SO\&H")"},
        {"\x0e"
         "H",
         R"("\14H")"},
        {"\xe9", "\"\xe9\""},
        {"'\"", R"("\'\"")"},
        {"AB", R"(['\65','\x42'])"},
        {"", "[]"},
    };
    for (const auto& e : escapes) {
        std::string text = exampleText;
        // Replaces the four characters of "t1" with its quotes. The event name "t1-4" does not
        // match, because its closing quote comes later.
        text.replace(text.find("\"t1\""), 4, e.text);
        EXPECT_EQ(readEvolveState(text).evName, e.name) << e.text;
    }
}

TEST(EvolveText, ReaderFailures) {
    // Changes the first occurrence only. If the piece is no longer in the example, the expectation
    // reports it and replace then throws for the invalid position, so a case cannot quietly test
    // the unaltered text.
    auto replaced = [](const std::string& from, const std::string& to) {
        std::string text = exampleText;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const struct {
        const char* why;
        // Each case differs from the valid example in one respect. The limits are tested just past
        // their edge: 2147483648 is one more than a 32-bit integer holds, and 9223372036854775808
        // one more than a 64-bit one. Its negative does fit, but dividing that by -1 does not.
        std::string text;
        const char* message;  // a piece of the message
    } cases[] = {
        {"empty", "", "expected \"Evs\""},
        {"blank", " \n ", "expected \"Evs\""},
        {"cut short", exampleText.substr(0, 120), "found the end of the text"},
        {"two fields swapped", replaced("evPopCount = 3, evPhase = Play", "evPhase = Play, evPopCount = 3"),
         "expected \"evPopCount\""},
        {"last field missing", replaced(", evWitSucc = []", ""), "expected \",\""},
        {"misspelt label", replaced("evCycle", "evcycle"), "expected \"evCycle\""},
        {"unknown phase", replaced("Play", "Playing"), "a phase"},
        {"text after the state", exampleText + " x", "expected the end of the text"},
        {"a second state", exampleText + exampleText, "expected the end of the text"},
        {"equals joined to minus", replaced("evCycle = 4", "evCycle =-4"), "expected \"=\""},
        {"integer with point", replaced("evCycle = 4", "evCycle = 4.0"), "an integer"},
        {"integer with exponent", replaced("evCycle = 4", "evCycle = 4e1"), "an integer"},
        {"integer beyond 32 bits", replaced("evCycle = 4", "evCycle = 2147483648"), "an integer within range"},
        {"fraction denominator 0", replaced("3 % 2", "3 % 0"), "denominator 0"},
        {"fraction beyond 64 bits", replaced("3 % 2", "9223372036854775808 % 1"), "an integer"},
        {"fraction negated beyond 64 bits", replaced("3 % 2", "(-9223372036854775808) % (-1)"), "beyond 64 bits"},
        {"comma after the last element", replaced("\"p3\"]", "\"p3\",]"), "a text"},
        {"unterminated text", replaced("\"t1\", evPopCount", "\"t1, evPopCount"), "unterminated text"},
        {"code beyond 255", replaced("\"t1\"", R"("\256")"), "beyond 255"},
        {"unknown escape", replaced("\"t1\"", R"("\q")"), "unknown escape"},
        {"raw line end in a text", replaced("\"t1\"", "\"t\n1\""), "control character"},
        {"real where a text", replaced("\"t1\"", "1.0"), "a text"},
        {"byte outside a text", replaced("\"t1\"", "\xe9"), "unexpected character"},
        {"unbalanced parenthesis", "(" + exampleText, "expected \")\""},
    };
    for (const auto& c : cases) {
        const std::string message = failureOf([&] { readEvolveState(c.text); });
        // The common opening shows that the failure came from the parser; the piece checked next
        // shows that it was raised for the intended reason.
        EXPECT_TRUE(message.starts_with("the state text does not parse: ")) << c.why << ": " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.why << ": " << message;
    }
}

TEST(EvolveText, ParenthesesNestAtMostAThousandDeep) {
    // Levels count across values: the tournament's own parentheses are the
    // thousandth level inside 999 around the state.
    auto nested = [](int depth) { return std::string(depth, '(') + exampleText + std::string(depth, ')'); };
    // The 999 around the state and the tournament's own pair make exactly 1000, the last depth
    // that is accepted. One more outside pushes the tournament to 1001.
    expectSameState(readEvolveState(nested(999)), exampleState());
    EXPECT_NE(failureOf([&] { readEvolveState(nested(1000)); }).find("deeper than 1000"), std::string::npos);
    // Deep inside a value too, and a crafted run of openers without a state.
    std::string deep = exampleText;
    // The 11 is the length of "evCycle = 4". No other parenthesis is open at this field, so the
    // number may use the full 1000 levels.
    deep.replace(deep.find("evCycle = 4"), 11, "evCycle = " + std::string(1000, '(') + "4" + std::string(1000, ')'));
    EXPECT_EQ(readEvolveState(deep).evCycle, 4);
    // The depth limit has to stop this run of openers long before its end, so that nesting cannot
    // exhaust the call stack.
    EXPECT_NE(failureOf([&] { readEvolveState(std::string(200000, '(')); }).find("deeper than 1000"),
              std::string::npos);
}

TEST(EvolveFraction, ArithmeticIsExactAndChecked) {
    // The sign moves to the numerator and common factors are removed, so equal fractions have
    // equal fields and can be compared directly. Zero becomes 0/1 whatever its denominator was.
    EXPECT_EQ(makeFraction(6, -4), (Fraction{-3, 2}));
    EXPECT_EQ(makeFraction(0, -9), (Fraction{0, 1}));
    // The smallest 64-bit integer has no positive counterpart in that type, so reducing it must
    // not go through a plain negation.
    EXPECT_EQ(makeFraction(INT64_MIN, 2), (Fraction{INT64_MIN / 2, 1}));
    EXPECT_EQ(makeFraction(1, 2) + makeFraction(1, 3), makeFraction(5, 6));
    EXPECT_EQ(makeFraction(3, 2) + makeFraction(-3, 2), makeFraction(0, 1));
    EXPECT_LT(makeFraction(1, 3), makeFraction(1, 2));
    // The two values differ by one half near 2^62. As doubles both would round to 2^62 and look
    // equal, so the comparison has to work on integers.
    EXPECT_GT(makeFraction(INT64_MAX, 2), makeFraction(INT64_MAX - 1, 2));
    EXPECT_EQ(fractionToDouble(makeFraction(15, 2)), 7.5);
    EXPECT_NE(failureOf([] { makeFraction(1, 0); }), "");
    // The result would be 2^63, one more than INT64_MAX. The sum on the next line reaches the same
    // value by addition, and both must fail instead of wrapping round.
    EXPECT_NE(failureOf([] { makeFraction(INT64_MIN, -1); }), "");
    EXPECT_NE(failureOf([] { (void)(makeFraction(INT64_MAX, 1) + makeFraction(1, 1)); }), "");
    EXPECT_EQ(showFraction(makeFraction(-1, 4)), "(-1) % 4");
}

TEST(EvolveNames, RefusesNamesThatLeaveTheDirectoryOrPassForOptions) {
    const struct {
        // The length limit counts bytes, and 200 is the last one accepted. A hyphen is refused
        // only at the start, so "a-" passes. The name with a NUL byte gives its length of 3,
        // because otherwise it would end at the NUL and be the valid name "a".
        std::string name;
        bool good;
    } cases[] = {
        // clang-format off
        {"e1", true},          {"my run", false},     {"a.b_c+d'e", true}, {"\xc3\xa9t\xc3\xa9", true},
        {std::string(200, 'x'), true},               {std::string(201, 'x'), false},
        {"", false},           {"-e1", false},       {"a/b", false},      {"a\\b", false},
        {std::string("a\0b", 3), false},             {"a\nb", false},     {"a\x7f", false},
        {"a-", true},          {" e1", false},       {"e1 ", false},      {"my_run", true},
        // clang-format on
    };
    // nameProblem returns a description of what is wrong, and an empty text means that the name is
    // accepted.
    for (const auto& c : cases) EXPECT_EQ(nameProblem(c.name, runNameMaxBytes).empty(), c.good) << c.name;

    EvolveState s = exampleState();
    EXPECT_EQ(stateNameProblem(s), "");
    // The names inside the tournament are checked too, not just the run's own name. Index 2 is
    // "p3" of the example.
    s.evCurTour->players[2] = "../p3";
    EXPECT_EQ(stateNameProblem(s), R"(player name "../p3" holds "/")");
    // Starts from a fresh example, so that the bad name set before cannot be the one reported.
    s = exampleState();
    s.evCurTour->event = "-pgnout";
    EXPECT_EQ(stateNameProblem(s), R"(event name "-pgnout" starts with "-")");
    s = exampleState();
    s.evName = std::string(201, 'x');
    EXPECT_NE(stateNameProblem(s), "");
}
