#include "tools/matchrunner/GamePlay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Struct/Text.h"
#include "tools/matchrunner/PgnWriter.h"

namespace zandrel::match {

namespace {

using std::chrono::milliseconds;

const char* colorName(Color c) { return c == White ? "White" : "Black"; }

struct Side {
    const EngineConfig* cfg = nullptr;
    std::unique_ptr<EngineProcess> proc;
    SideClock clock;
    int32_t losingMoves = 0;  // own moves in a row at or below the resign score
    bool faulted = false;     // lost by a fault: it gets no grace to quit
    std::vector<std::string> declared;  // the option names of its answer to "uci"
};

enum class Wait { Done, Timeout, Closed, Stopped, WatchedClosed };

// How long an engine whose output has closed is given to be seen ending, and
// how long the other engine of a start that failed is still given to answer.
constexpr milliseconds endGrace{1000};

// The next word of an engine's line, at ASCII white space as UCI text is;
// the rest is left after it.
std::string_view nextWord(std::string_view& rest) {
    size_t from = 0;
    while (from < rest.size() && isAsciiWhiteSpace(rest[from])) ++from;
    size_t to = from;
    while (to < rest.size() && !isAsciiWhiteSpace(rest[to])) ++to;
    const std::string_view word = rest.substr(from, to - from);
    rest.remove_prefix(to);
    return word;
}

// The name of an "option" line (its words after "option"): the words from
// "name" up to "type", one blank between them; empty when it has none.
std::string optionName(std::string_view words) {
    if (nextWord(words) != "name") return "";
    std::string name;
    for (std::string_view w; !(w = nextWord(words)).empty() && w != "type";) {
        if (!name.empty()) name += ' ';
        name += w;
    }
    return name;
}

// Whether the engine declared an option of this name, compared without
// regard to ASCII case as UCI names are.
bool declares(const std::vector<std::string>& declared, std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::any_of(declared.begin(), declared.end(), [&](const std::string& d) {
        return d.size() == name.size() &&
               std::equal(d.begin(), d.end(), name.begin(), [&](char x, char y) { return lower(x) == lower(y); });
    });
}

// Reads lines until one whose first word is `token`; its rest goes to *rest.
// The watched engine's closed output ends the wait too. The names of the
// "option" lines read on the way go to *options.
Wait awaitToken(EngineProcess& p, std::string_view token, Clock::time_point deadline, StopSwitch& stop,
                EngineProcess* watched = nullptr, std::string* rest = nullptr,
                std::vector<std::string>* options = nullptr) {
    std::string line;
    for (;;) {
        switch (p.readLine(line, deadline, stop, watched)) {
            case EngineProcess::Read::Timeout: return Wait::Timeout;
            case EngineProcess::Read::Closed: return Wait::Closed;
            case EngineProcess::Read::Stopped: return Wait::Stopped;
            case EngineProcess::Read::WatchedClosed: return Wait::WatchedClosed;
            case EngineProcess::Read::Line: break;
        }
        std::string_view words = line;
        const std::string_view first = nextWord(words);
        if (options && first == "option") options->push_back(optionName(words));
        if (first == token) {
            if (rest) {
                while (!words.empty() && isAsciiWhiteSpace(words.front())) words.remove_prefix(1);
                *rest = words;
            }
            return Wait::Done;
        }
    }
}

// The score of an "info" line (its words after "info") in centipawns from
// the engine's side, mates as +-100000; nothing when the line carries no
// score.
std::optional<int64_t> infoScore(std::string_view words) {
    for (std::string_view w; !(w = nextWord(words)).empty();) {
        if (w == "string") return std::nullopt;  // the rest is free text
        if (w != "score") continue;
        const std::string_view kind = nextWord(words);
        std::string_view number = nextWord(words);
        // A sign and then digits, as a stream reads a number.
        const bool plus = number.size() > 1 && number[0] == '+' && number[1] != '-';
        if (plus) number.remove_prefix(1);
        int64_t v = 0;
        if (std::from_chars(number.data(), number.data() + number.size(), v).ec != std::errc()) return std::nullopt;
        if (kind == "cp") return v;
        if (kind == "mate") return v > 0 ? 100000 : -100000;
        return std::nullopt;
    }
    return std::nullopt;
}

// The warning for the "bestmove" lines an engine wrote before it was sent
// "go": the first of them, cut to a readable length, and how many followed.
std::string strayWarning(const std::string& engine, const std::string& first, int32_t count) {
    constexpr size_t shown = 80;
    std::string quoted = oneLine(first.size() > shown ? first.substr(0, shown) + "..." : first);
    std::string text = "engine '" + oneLine(engine) + "' wrote \"" + quoted + "\"";
    if (count > 1) text += " and " + std::to_string(count - 1) + " more \"bestmove\" lines";
    return text + " before it was sent \"go\": dropped";
}

GameOutcome lossFor(Color c) { return c == White ? GameOutcome::BlackWins : GameOutcome::WhiteWins; }

}  // namespace

bool SideClock::charge(Clock::duration used, const TimeControl& tc) {
    if (used > left) return false;
    left += milliseconds(tc.incMs) - used;
    ++movesMade;
    if (tc.moves > 0 && movesMade % tc.moves == 0) left += milliseconds(tc.baseMs);
    return true;
}

int64_t SideClock::msLeft() const { return std::chrono::floor<milliseconds>(left).count(); }

std::string resultText(GameOutcome outcome) {
    switch (outcome) {
        case GameOutcome::WhiteWins: return "1-0";
        case GameOutcome::BlackWins: return "0-1";
        case GameOutcome::Draw: return "1/2-1/2";
        case GameOutcome::Ongoing: break;
    }
    return "*";
}

std::string goCommand(int64_t whiteMs, int64_t blackMs, const TimeControl& whiteTc, const TimeControl& blackTc,
                      Color toMove, int32_t movesMadeByMover) {
    std::string s = "go wtime " + std::to_string(whiteMs) + " btime " + std::to_string(blackMs);
    if (whiteTc.incMs > 0) s += " winc " + std::to_string(whiteTc.incMs);
    if (blackTc.incMs > 0) s += " binc " + std::to_string(blackTc.incMs);
    const TimeControl& own = toMove == White ? whiteTc : blackTc;
    if (own.moves > 0) s += " movestogo " + std::to_string(own.moves - movesMadeByMover % own.moves);
    return s;
}

GameResult playGame(const EngineConfig& white, const EngineConfig& black, const GameRules& rules, StopSwitch& stop,
                    EngineReaper* reaper) {
    GameResult result;
    std::array<Side, 2> sides;
    sides[White].cfg = &white;
    sides[Black].cfg = &black;

    auto end = [&](GameOutcome outcome, std::string reason) {
        result.outcome = outcome;
        result.reason = std::move(reason);
    };
    // The side's closed output ends the game with its loss (or the game is
    // aborted on a stop).
    auto fault = [&](Color c, Wait w) {
        sides[c].faulted = true;
        if (w == Wait::Stopped) return end(GameOutcome::Ongoing, "Game aborted");
        end(lossFor(c), std::string(colorName(c)) + " disconnects");
    };

    for (Color c : {White, Black}) {
        try {
            sides[c].proc = std::make_unique<EngineProcess>(sides[c].cfg->launch);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error("cannot start engine '" + sides[c].cfg->name + "': " + e.what());
        }
        sides[c].clock.left = milliseconds(sides[c].cfg->tc.baseMs);
    }

    // Both engines start up at the same time, with one deadline for their
    // answers. One that exits, closes its output or stays silent before both
    // have answered was not started: the game gets no result, and the error
    // names every such engine. While one engine is read, the other is
    // watched, so that the end of either is seen at once; once one has
    // failed, the other is given only a short while more to answer or to be
    // seen failing too, and is not named when it is still silent then. An
    // engine whose end is seen within a short while has exited.
    std::string startFailure;
    auto bothAnswer = [&](const char* command, std::string_view token, const char* next) {
        const auto deadline = Clock::now() + rules.answerTimeout;
        std::array<std::optional<Wait>, 2> waits;
        // What each engine had not done when it failed.
        std::array<std::string, 2> before;
        before.fill("it answers \"" + std::string(command) + "\"");
        std::optional<Clock::time_point> failedAt;
        const auto judge = [&](Color c, Wait w) {
            if (w == Wait::Done) return;
            sides[c].faulted = true;
            if (!failedAt) failedAt = Clock::now();
        };
        while (!waits[White] || !waits[Black]) {
            const Color c = !waits[White] ? White : Black;
            const Color o = otherColor(c);
            const auto by = failedAt ? std::min(deadline, *failedAt + endGrace) : deadline;
            EngineProcess* watched = waits[o] != Wait::Done && waits[o] ? nullptr : sides[o].proc.get();
            Wait w = awaitToken(*sides[c].proc, token, by, stop, watched, nullptr, &sides[c].declared);
            if (w == Wait::Stopped) {
                end(GameOutcome::Ongoing, "Game aborted");
                return false;
            }
            if (w == Wait::WatchedClosed) {
                // What it wrote before its end is read; one that had answered
                // ended before the next step.
                if (!waits[o])
                    waits[o] = awaitToken(*sides[o].proc, token, by, stop, nullptr, nullptr, &sides[o].declared);
                if (waits[o] == Wait::Stopped) {
                    end(GameOutcome::Ongoing, "Game aborted");
                    return false;
                }
                if (waits[o] == Wait::Done) before[o] = next;
                waits[o] = Wait::Closed;
                judge(o, Wait::Closed);
                continue;
            }
            // Silent only for the short while after the other failed: not judged.
            if (w == Wait::Timeout && by < deadline) w = Wait::Done;
            waits[c] = w;
            judge(c, w);
        }
        for (Color c : {White, Black}) {
            if (waits[c] == Wait::Done) continue;
            const bool exited = sides[c].proc->endedBy(Clock::now() + endGrace, stop);
            if (stop.triggered()) {
                startFailure.clear();
                end(GameOutcome::Ongoing, "Game aborted");
                return false;
            }
            std::string why;
            if (exited) {
                why = "it exits before " + before[c];
            } else if (waits[c] == Wait::Closed) {
                why = "it closes its output before " + before[c];
            } else {
                why = "no answer to \"" + std::string(command) + "\" within " +
                      std::to_string(rules.answerTimeout.count()) + " ms";
            }
            if (!startFailure.empty()) startFailure += "; ";
            startFailure += "cannot start engine '" + sides[c].cfg->name + "': " + why;
        }
        return startFailure.empty();
    };
    const auto sendBy = Clock::now() + rules.answerTimeout;
    for (Color c : {White, Black}) sides[c].proc->send("uci", sendBy);
    bool ready = bothAnswer("uci", "uciok", "it answers \"isready\"");
    if (ready) {
        const auto optionsBy = Clock::now() + rules.answerTimeout;
        for (Color c : {White, Black}) {
            EngineProcess& p = *sides[c].proc;
            for (const auto& [name, value] : sides[c].cfg->options) {
                if (rules.warnOnce && !declares(sides[c].declared, name))
                    rules.warnOnce("engine '" + oneLine(sides[c].cfg->name) + "' declares no option '" + oneLine(name) +
                                   "' in its answer to \"uci\": it is sent all the same");
                p.send(value.empty() ? "setoption name " + name : "setoption name " + name + " value " + value,
                       optionsBy);
            }
            p.send("ucinewgame", optionsBy);
            p.send("isready", optionsBy);
        }
        ready = bothAnswer("isready", "readyok", "its game starts");
    }

    std::string position = "position startpos";
    while (ready) {
        const Color c = result.game.board().side;
        Side& s = sides[c];
        const Side& o = sides[otherColor(c)];
        EngineProcess& p = *s.proc;

        // What the engine wrote before it is sent "go" is read first, off its
        // clock: its "info" lines count as ever, but a "bestmove" among them
        // answers no "go" of this move and is dropped. So is one that had
        // begun to arrive then and ends later.
        std::optional<int64_t> score;
        std::string line, best, stray;
        int32_t strays = 0;
        // Whether the line is the answer.
        const auto take = [&](bool before) {
            std::string_view words = line;
            const std::string_view first = nextWord(words);
            if (first == "info") {
                if (const auto sc = infoScore(words)) score = sc;
            } else if (first == "bestmove") {
                if (!before) {
                    best = nextWord(words);
                    return true;
                }
                if (strays++ == 0) stray = line;
            }
            return false;
        };
        p.catchUp();
        const uint64_t beforeGo = p.received();
        while (p.heldLine(line)) take(true);

        const int64_t ownMs = s.clock.msLeft(), otherMs = o.clock.msLeft();
        const std::string go = goCommand(c == White ? ownMs : otherMs, c == White ? otherMs : ownMs, white.tc, black.tc,
                                         c, s.clock.movesMade);
        const auto start = Clock::now();
        const auto deadline = start + s.clock.left;
        if (!p.send(position, deadline) || !p.send(go, deadline)) {
            fault(c, Wait::Closed);
            break;
        }

        // The opponent is watched while this side thinks: its end is its
        // disconnect at once.
        Wait w = Wait::Timeout;
        for (bool waiting = true; waiting;) {
            switch (p.readLine(line, deadline, stop, o.proc.get())) {
                case EngineProcess::Read::Timeout: w = Wait::Timeout, waiting = false; break;
                case EngineProcess::Read::Closed: w = Wait::Closed, waiting = false; break;
                case EngineProcess::Read::Stopped: w = Wait::Stopped, waiting = false; break;
                case EngineProcess::Read::WatchedClosed: w = Wait::WatchedClosed, waiting = false; break;
                case EngineProcess::Read::Line:
                    if (take(p.lineStart() < beforeGo)) w = Wait::Done, waiting = false;
                    break;
            }
        }
        if (strays > 0 && rules.warn) rules.warn(strayWarning(s.cfg->name, stray, strays));
        if (w == Wait::Done && !s.clock.charge(Clock::now() - start, s.cfg->tc)) w = Wait::Timeout;
        if (w == Wait::Timeout) {
            // The flag fell: a loss, or a draw where the opponent can never mate.
            s.faulted = true;
            const Verdict v = timeoutVerdict(result.game.board());
            end(v.outcome, v.reason);
            break;
        }
        if (w == Wait::WatchedClosed) {
            fault(otherColor(c), Wait::Closed);
            break;
        }
        if (w != Wait::Done) {
            fault(c, w);
            break;
        }
        const auto move = moveFromUci(result.game.board(), best);
        if (!move) {
            s.faulted = true;
            end(lossFor(c), std::string(colorName(c)) + " makes an illegal move: " + (best.empty() ? "(none)" : best));
            break;
        }

        position += result.game.moves().empty() ? " moves " : " ";
        position += uciText(*move);
        result.game.play(*move);

        const Verdict v = result.game.verdict();
        if (v.outcome != GameOutcome::Ongoing) {
            end(v.outcome, v.reason);
            break;
        }
        if (rules.resignMoves > 0) {
            s.losingMoves = score && *score <= -rules.resignScore ? s.losingMoves + 1 : 0;
            if (s.losingMoves >= rules.resignMoves) {
                end(lossFor(c), std::string(colorName(c)) + " resigns");
                break;
            }
        }
    }

    // Both engines quit at the same time; one that lost by a fault is not
    // waited for.
    for (Side& s : sides) s.proc->requestQuit();
    const auto now = Clock::now();
    for (Side& s : sides) {
        const auto deadline = s.faulted ? now : now + rules.quitGrace;
        if (reaper) {
            reaper->retire(std::move(s.proc), deadline);
        } else {
            s.proc->finish(deadline);
        }
    }
    if (!startFailure.empty()) throw std::runtime_error(startFailure);
    return result;
}

}  // namespace zandrel::match
