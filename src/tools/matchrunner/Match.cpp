/*
 * Plays a match by letting several threads take game numbers from one shared counter until none
 * are left or a stop is asked for. Each game runs outside the lock, so games can overlap; its
 * result is then counted, printed and written under the lock. A lost output or a caught error
 * triggers the shared stop switch, which also aborts the games of the other workers. The caller
 * gets the tally, or the first error, only after the workers are joined and the reaper is drained.
 */
#include "tools/matchrunner/Match.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/matchrunner/PgnWriter.h"

namespace zandrel::match {

std::string scoreLine(const std::string& first, const std::string& second, const GameTally& score) {
    return "Score of " + oneLine(first) + " vs " + oneLine(second) + ": " + std::to_string(score.wins) + " - " +
           std::to_string(score.losses) + " - " + std::to_string(score.draws);
}

GameTally runMatch(const MatchOptions& options, const GameRules& rules, StopSwitch& stop, const LineSink& print) {
    const EngineConfig& first = options.engines.at(0);
    const EngineConfig& second = options.engines.at(1);
    const int64_t total = int64_t{options.games} * options.rounds;
    const std::string date = pgnDate();
    // Left empty when the two engines play at different time controls, since the header has one
    // value for both.
    const std::string timeControl = first.tc.text == second.tc.text ? first.tc.text : "";

    std::atomic<int64_t> next{0};
    std::mutex lock;  // guards everything below, the output and the PGN file
    GameTally score;
    std::exception_ptr failure;
    EngineReaper reaper;

    // Call with the lock held. A lost output by itself sets no failure, so runMatch then returns
    // the tally reached so far.
    auto say = [&](const std::string& line) {
        if (!print(line)) stop.trigger();
    };
    // Also needs the lock. The first error is kept, and later ones, often mere consequences of the
    // stop, are dropped.
    auto fail = [&](std::exception_ptr e) {
        if (!failure) failure = e;
        stop.trigger();
    };

    auto worker = [&] {
        for (;;) {
            const int64_t index = next.fetch_add(1);
            if (index >= total || stop.triggered()) return;
            // The first engine has White in the odd-numbered games.
            const bool firstWhite = index % 2 == 0;
            const EngineConfig& white = firstWhite ? first : second;
            const EngineConfig& black = firstWhite ? second : first;
            const std::string number = std::to_string(index + 1);
            {
                std::lock_guard guard(lock);
                say("Started game " + number + " of " + std::to_string(total) + " (" + oneLine(white.name) + " vs " +
                    oneLine(black.name) + ")");
            }
            GameResult r;
            try {
                r = playGame(white, black, rules, stop, &reaper);
            } catch (...) {
                std::lock_guard guard(lock);
                fail(std::current_exception());
                return;
            }
            // An aborted game is neither counted nor written.
            if (r.outcome == GameOutcome::Ongoing) return;

            std::lock_guard guard(lock);
            // Game 2 has index 1, so firstWhite is false; a Black win makes whiteWins false as
            // well, and the two being equal counts as a win for the first engine.
            const bool whiteWins = r.outcome == GameOutcome::WhiteWins;
            if (r.outcome == GameOutcome::Draw) {
                ++score.draws;
            } else if (whiteWins == firstWhite) {
                ++score.wins;
            } else {
                ++score.losses;
            }
            say("Finished game " + number + " (" + oneLine(white.name) + " vs " + oneLine(black.name) +
                "): " + resultText(r.outcome) + " {" + oneLine(r.reason) + "}");
            say(scoreLine(first.name, second.name, score));
            if (!options.pgnOut.empty()) {
                const PgnHeader h{options.event, options.site, date, number, white.name, black.name, timeControl};
                std::string why;
                if (!appendToFile(options.pgnOut, pgnText(h, r), &why)) {
                    fail(std::make_exception_ptr(std::runtime_error("cannot write the PGN file " + why)));
                    return;
                }
            }
        }
    };

    const int64_t workers = std::min<int64_t>(options.concurrency, total);
    std::vector<std::thread> threads;
    // The calling thread is a worker too: with concurrency 4 and 10 games, three threads are
    // started here.
    for (int64_t i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // fewer games at once; the workers there are play them all
        }
    }
    worker();
    for (std::thread& t : threads) t.join();
    // Must follow the joins: from then on no worker can retire another engine, and score and
    // failure can be read without the lock.
    reaper.drain();
    if (failure) std::rethrow_exception(failure);
    return score;
}

}  // namespace zandrel::match
