// The tuner's whole state between two program starts, and its one-line text
// form in "status.txt": a printer and a reader that gives back every state
// the printer writes.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Eval/TuningParams.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Fractions: points and accumulated points, which are sums of halves. Kept in
// lowest terms with a positive denominator; every operation is checked and
// stops with a FatalError instead of overflowing 64 bits.

struct Fraction {
    int64_t num = 0;
    int64_t den = 1;

    friend bool operator==(const Fraction&, const Fraction&) = default;
};

// n/d in lowest terms; a denominator 0 or a result beyond 64 bits stops.
Fraction makeFraction(int64_t n, int64_t d);
Fraction operator+(const Fraction& a, const Fraction& b);
std::strong_ordering operator<=>(const Fraction& a, const Fraction& b);
double fractionToDouble(const Fraction& f);

// ---------------------------------------------------------------------------
// The state

enum class EvolvePhase : int32_t { Initialize = 0, Prepare = 1, Play = 2 };

// A match's wins, losses and draws, counted from the first player of its pair.
struct MatchScore {
    int32_t w = 0;
    int32_t l = 0;
    int32_t d = 0;
    friend bool operator==(const MatchScore&, const MatchScore&) = default;
};

// One match of a tournament: the players' positions in `players`, and the
// result once it is played.
struct Pairing {
    std::pair<int32_t, int32_t> pair{0, 0};
    std::optional<MatchScore> result;
    friend bool operator==(const Pairing&, const Pairing&) = default;
};

struct Tournament {
    std::string event;
    std::vector<std::string> players;
    std::vector<Pairing> games;
    friend bool operator==(const Tournament&, const Tournament&) = default;
};

using PlayerParams = std::pair<std::string, std::vector<double>>;
using PlayerSuccess = std::pair<std::string, Fraction>;

// The fields in their order in "status.txt". Equality compares reals with ==,
// so a state holding NaN is unequal to itself; compare texts there.
struct EvolveState {
    std::string evName;
    int32_t evPopCount = 0;
    EvolvePhase evPhase = EvolvePhase::Initialize;
    ParamDistrib evDistrib;
    int32_t evCycle = 0;
    std::vector<PlayerParams> evPParams;
    std::vector<PlayerSuccess> evActSucc;
    std::optional<Tournament> evCurTour;
    std::optional<std::string> evWitness;
    std::vector<Fraction> evWitSucc;
    friend bool operator==(const EvolveState&, const EvolveState&) = default;
};

// ---------------------------------------------------------------------------
// Text form

// The one-line text of a state, without a line end.
std::string evolveStateText(const EvolveState& s);

// The state that the whole text holds (white space around it is allowed).
// Stops with a FatalError whose message begins "the state text does not
// parse" and says what was found where.
EvolveState readEvolveState(std::string_view text);

// Pieces of the text form, for the tools that print them elsewhere.
std::string showEvolvePhase(EvolvePhase p);
std::string showFraction(const Fraction& f);
std::string showMatchScore(const MatchScore& s);     // "(1,0,1)"
std::string showTextLiteral(std::string_view text);  // quoted, escaped

// Names that become file names, match-runner arguments and words of the
// ranking files: 1 to maxBytes bytes, not starting with "-", without "/",
// "\", blanks or control characters. Returns what is wrong, or "" for a good
// name.
inline constexpr size_t runNameMaxBytes = 200;
inline constexpr size_t playerNameMaxBytes = 255;
std::string nameProblem(std::string_view name, size_t maxBytes);

// Every name of the state that reaches a file name or an argument: the run
// name, the event and every player name. Returns the first problem, or "".
std::string stateNameProblem(const EvolveState& s);

}  // namespace zandrel
