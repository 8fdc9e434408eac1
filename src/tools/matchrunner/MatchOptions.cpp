/*
 * Turns the command line into match options. It walks the words once, storing plain options
 * directly and collecting the engines' KEY=VALUE words unparsed. The engine configurations are
 * built after that walk, so shared settings can be applied first and an engine's own can override
 * them wherever they stood. The small number and time parsers return nothing on bad input, and
 * their callers turn that into a message for the user, in the end a UsageError.
 */
#include "tools/matchrunner/MatchOptions.h"

#include <charconv>

namespace zandrel::match {

namespace {

// Seconds with an optional fraction ("60", "0.25") in milliseconds, rounded;
// at most a year.
std::optional<int64_t> secondsToMs(std::string_view s) {
    const size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    // ".5" passes and gives 500 ms, while an empty text, "." and "5." are refused.
    if (whole.empty() && frac.empty()) return std::nullopt;
    if (dot != std::string_view::npos && frac.empty()) return std::nullopt;
    int64_t ms = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + (c - '0');
        // Tested after each digit, so a long run of digits is refused before ms can overflow, here
        // or when multiplied by 1000.
        if (ms > 31'536'000) return std::nullopt;
    }
    ms *= 1000;
    // The scale runs 100, 10, 1 and then 0, so three decimals count and the fourth only decides
    // the rounding: "0.2567" gives 200 + 50 + 6 = 256, and the 7 makes it 257. Later digits change
    // nothing but must still be digits.
    int64_t scale = 100;
    bool roundUp = false;
    for (size_t i = 0; i < frac.size(); ++i) {
        const char c = frac[i];
        if (c < '0' || c > '9') return std::nullopt;
        if (scale > 0) {
            ms += (c - '0') * scale;
            scale /= 10;
        } else if (i == 3) {
            roundUp = c >= '5';
        }
    }
    return ms + (roundUp ? 1 : 0);
}

// Zero is accepted despite the name, so callers that need at least 1 test for it themselves. The
// whole text must be consumed: "12x", an empty text, a leading plus sign and a number too large
// for 32 bits all give nothing.
std::optional<int32_t> positiveInt(std::string_view s) {
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

// Both bounds are inclusive. The option text is used only in the message, so callers may extend
// it, as readResign does with " movecount=".
int32_t countArg(const std::string& option, const std::string& word, int32_t least, int32_t most = 1'000'000) {
    const auto v = positiveInt(word);
    if (!v || *v < least || *v > most) {
        throw UsageError("option " + option + " needs a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most) + ", not '" + word + "'");
    }
    return *v;
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// Applies key=value settings to an engine; later settings override earlier
// ones, arguments and UCI options accumulate.
void applySettings(EngineConfig& e, const Settings& settings, bool& hasTc) {
    // Called twice for each engine on the same config, with the shared settings and then its own.
    // hasTc is set but never cleared, so a time control from either call is enough.
    for (const auto& [key, value] : settings) {
        if (key == "cmd") {
            e.launch.command = value;
        } else if (key == "name") {
            e.name = value;
        } else if (key == "dir") {
            e.launch.workDir = value;
        } else if (key == "arg") {
            e.launch.args.push_back(value);
        } else if (key == "proto") {
            // Only checked, not stored.
            if (value != "uci") throw UsageError("engine protocol '" + value + "' is not supported: only proto=uci");
        } else if (key == "tc") {
            std::string why;
            const auto tc = parseTimeControl(value, &why);
            if (!tc) throw UsageError("bad time control 'tc=" + value + "': " + why);
            e.tc = *tc;
            // The prefix "option." is 7 characters long, so a key with no name after it falls
            // through to the unknown setting error.
            hasTc = true;
        } else if (key.starts_with("option.") && key.size() > 7) {
            const std::string name = key.substr(7);
            // An earlier value for exactly this name is removed and the new one goes to the end,
            // so each name is held once and an override also moves the option behind the others.
            std::erase_if(e.options, [&](const auto& o) { return o.first == name; });
            e.options.emplace_back(name, value);
        } else {
            throw UsageError("unknown engine setting '" + key + "='");
        }
    }
}

// "-resign MOVECOUNT SCORE", or "-resign movecount=MOVECOUNT score=SCORE"
// with the two words in either order, as other match runners take it.
template <class NextWord>
void readResign(MatchOptions& opt, const std::string& option, NextWord& value) {
    // An equals sign in the first word selects the key=value form. The references and pointers
    // taken here point into the argument list, which value() steps through without changing.
    const std::string& first = value(option);
    if (first.find('=') == std::string::npos) {
        opt.resignMoves = countArg(option, first, 1);
        opt.resignScore = countArg(option, value(option), 0);
        return;
    }
    bool moves = false, score = false;
    // The next word is fetched only while one of the two keys is missing, so this form takes
    // exactly two words.
    for (const std::string* word = &first;; word = &value(option)) {
        const size_t eq = word->find('=');
        // A word without an equals sign gets an empty number, which countArg refuses. A key given
        // a second time fails its flag test and ends in the error below.
        const std::string key = word->substr(0, eq), number = eq == std::string::npos ? "" : word->substr(eq + 1);
        if (key == "movecount" && !moves) {
            opt.resignMoves = countArg(option + " movecount=", number, 1);
            moves = true;
        } else if (key == "score" && !score) {
            opt.resignScore = countArg(option + " score=", number, 0);
            score = true;
        } else {
            throw UsageError("option " + option + " takes MOVECOUNT SCORE or movecount=MOVECOUNT score=SCORE, not '" +
                             *word + "'");
        }
        if (moves && score) return;
    }
}

}  // namespace

// Splits the text at the slash, then the plus, then the colon, each step leaving a shorter rest.
// "40/1:30+0.5" gives 40 moves and leaves "1:30+0.5"; the increment becomes 500 ms and leaves
// "1:30"; the base is 60000 + 30000 = 90000 ms. On failure the reason goes to *error if that is
// not null.
std::optional<TimeControl> parseTimeControl(std::string_view text, std::string* error) {
    auto fail = [error](const char* why) -> std::optional<TimeControl> {
        if (error) *error = why;
        return std::nullopt;
    };
    TimeControl tc;
    tc.text = std::string(text);
    std::string_view rest = text;
    if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
        const auto moves = positiveInt(rest.substr(0, slash));
        if (!moves || *moves < 1 || *moves > 10000) {
            return fail("the move count before '/' must be a whole number from 1 to 10000");
        }
        tc.moves = *moves;
        rest.remove_prefix(slash + 1);
    }
    std::string_view inc;
    if (const size_t plus = rest.find('+'); plus != std::string_view::npos) {
        inc = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        const auto incMs = secondsToMs(inc);
        if (!incMs) return fail("the increment after '+' must be seconds, as in 0.1");
        tc.incMs = *incMs;
    }
    std::optional<int64_t> base;
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        const auto minutes = positiveInt(rest.substr(0, colon));
        const std::string_view secs = rest.substr(colon + 1);
        const auto secMs = secondsToMs(secs);
        // The minutes are capped at 525600, a year of 365 days. Seconds need a digit before the
        // dot here, so "1:.5" is refused although ".5" alone is accepted.
        if (!minutes || *minutes > 525600 || !secMs || secs.find('.') == 0) {
            return fail("the time must be seconds or minutes:seconds");
        }
        base = int64_t{*minutes} * 60000 + *secMs;
    } else {
        base = secondsToMs(rest);
    }
    if (!base) return fail("the time must be seconds or minutes:seconds, as in 60 or 1:30");
    // Tested after rounding, so "0.0004", which becomes 0 ms, is refused as well.
    if (*base <= 0) return fail("the time must be more than zero");
    tc.baseMs = *base;
    return tc;
}

MatchOptions parseArguments(const std::vector<std::string>& args) {
    MatchOptions opt;
    Settings each;
    std::vector<Settings> engines;
    int32_t fcp = -1, scp = -1;

    // Shared by the loop and the two lambdas below. Each lambda leaves it on the last word it
    // consumed, and the loop's own increment then moves on to the next option.
    size_t i = 0;
    // Takes the next word whatever it looks like, even one that begins with a dash, unlike the
    // settings words below.
    auto value = [&](const std::string& option) -> const std::string& {
        if (i + 1 >= args.size()) throw UsageError("option " + option + " needs a value");
        return args[++i];
    };
    // The key=value words that follow an engine option, up to the next option.
    auto settings = [&](const std::string& option) {
        Settings out;
        while (i + 1 < args.size() && !args[i + 1].starts_with("-")) {
            const std::string& w = args[++i];
            const size_t eq = w.find('=');
            if (eq == std::string::npos || eq == 0) {
                throw UsageError("option " + option + " takes KEY=VALUE words, not '" + w + "'");
            }
            // Split at the first equals sign, so a value may contain more of them or be empty.
            out.emplace_back(w.substr(0, eq), w.substr(eq + 1));
        }
        if (out.empty()) throw UsageError("option " + option + " needs KEY=VALUE words");
        return out;
    };

    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-fcp" || a == "-scp") {
            int32_t& slot = a == "-fcp" ? fcp : scp;
            if (slot >= 0) throw UsageError("option " + a + " is given twice");
            // Remembers the place this engine takes in the list; -1 means the option has not been
            // given.
            slot = static_cast<int32_t>(engines.size());
            engines.push_back(settings(a));
        } else if (a == "-engine") {
            engines.push_back(settings(a));
        } else if (a == "-each" || a == "-both") {
            const Settings s = settings(a);
            // Repeated -each and -both options add up in the order given.
            each.insert(each.end(), s.begin(), s.end());
        } else if (a == "-games") {
            opt.games = countArg(a, value(a), 1);
        } else if (a == "-rounds") {
            opt.rounds = countArg(a, value(a), 1);
        } else if (a == "-concurrency") {
            // Each game at once is a thread and two engine processes.
            opt.concurrency = countArg(a, value(a), 1, maxConcurrency);
        } else if (a == "-pgnout") {
            opt.pgnOut = value(a);
            if (opt.pgnOut.empty()) throw UsageError("option -pgnout needs a file name");
            // Another runner's form of the option, which would otherwise
            // name a file "file=...".
            if (opt.pgnOut.starts_with("file=")) {
                const std::string name = opt.pgnOut.size() > 5 ? opt.pgnOut.substr(5) : "games.pgn";
                throw UsageError("option -pgnout takes the file name alone, as in -pgnout " + name + ", not '" +
                                 opt.pgnOut + "'");
            }
        } else if (a == "-event") {
            opt.event = value(a);
        } else if (a == "-site") {
            opt.site = value(a);
        } else if (a == "-resign") {
            readResign(opt, a, value);
        } else {
            throw UsageError("unknown option '" + a + "'");
        }
    }

    if (engines.size() != 2) {
        throw UsageError("a match needs two engines (-fcp and -scp, or -engine twice), not " +
                         std::to_string(engines.size()));
    }
    // -fcp names the first engine and -scp the second wherever they stand;
    // an -engine takes the place left.
    if (fcp == 1 || scp == 0) std::swap(engines[0], engines[1]);

    for (Settings& own : engines) {
        EngineConfig e;
        bool hasTc = false;
        // The order matters: the engine's own settings come second and so win over the shared
        // ones, while arguments pile up, shared ones first.
        applySettings(e, each, hasTc);
        applySettings(e, own, hasTc);
        if (e.launch.command.empty()) throw UsageError("an engine has no cmd=");
        if (!hasTc) throw UsageError("engine '" + e.launch.command + "' has no time control (tc=)");
        if (e.name.empty()) {
            // Without a name= the last part of the command path is used: "bin/alpha" becomes
            // "alpha".
            const size_t slash = e.launch.command.find_last_of('/');
            e.name = slash == std::string::npos ? e.launch.command : e.launch.command.substr(slash + 1);
        }
        opt.engines.push_back(std::move(e));
    }
    return opt;
}

std::string usageText() {
    // The concurrency limit is inserted from the constant that parseArguments checks against, so
    // the text follows when it changes; the other defaults and limits are typed in by hand.
    return "usage: matchrunner -fcp KEY=VALUE... -scp KEY=VALUE... [-each KEY=VALUE...] [options]\n"
           "engine settings (each one argument word; values may hold blanks):\n"
           "  cmd=PROGRAM  name=NAME  dir=WORKDIR  arg=ARGUMENT (repeatable)  proto=uci\n"
           "  tc=[MOVES/]SECONDS[+INCREMENT]  option.NAME=VALUE\n"
           "options:\n"
           "  -engine KEY=VALUE...   an engine (two in all, in place of -fcp and -scp)\n"
           "  -each KEY=VALUE...     settings for both engines (also -both)\n"
           "  -games N  -rounds N    games per round and rounds (default 1 and 1)\n"
           "  -concurrency N         games played at once (default 1, at most " +
           std::to_string(maxConcurrency) +
           ")\n"
           "  -pgnout FILE           append the games to FILE (a name that begins with\n"
           "                         \"file=\" is refused)\n"
           "  -event TEXT  -site TEXT\n"
           "  -resign MOVECOUNT SCORE  a side whose engine scores -SCORE centipawns or worse\n"
           "                         for MOVECOUNT moves in a row loses (also written\n"
           "                         -resign movecount=MOVECOUNT score=SCORE)\n";
}

}  // namespace zandrel::match
