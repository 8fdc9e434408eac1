// A scripted UCI engine for the match runner's tests. It plays legal moves
// at once and misbehaves on request; every argument is a word KEY or
// KEY=VALUE, unknown words are ignored:
//   play=random|fool  random moves (seed=N, or seed=pid for a new game each
//              run), or the fool's mate for either side
//   flag=N     never answers its N-th "go"
//   illegal=N  answers its N-th "go" with illegalmove=TEXT (default e2e5)
//   crash=N    exits on its N-th "go"
//   closeout=N closes its output on its N-th "go" and reads on
//   exitafter=N   exits right after its N-th answer (uciok, readyok and
//              bestmove count), so also while its opponent is to move
//   closeafter=N  closes its output right after its N-th answer (0: at once)
//              and reads on
//   chatter=MS starts a helper that writes an "info string" line to its
//              output every MS milliseconds until it is ended
//   mainexit   ends its main thread at once; another thread speaks UCI
//   mute       never answers "uci"
//   unready    never answers "isready"
//   noquit     ignores "quit", termination requests and the end of its input
//   leavegroup moves into its parent's process group
//   sleep=MS   waits before each answer to "go" (sleepfrom=N: from its N-th on)
//   score=CP   reports this score before each answer
//   talk=N     writes N "info string" lines of 80 bytes after each answer
//              to "go", before it reads on
//   again=MS   writes its "bestmove" line once more MS milliseconds after
//              each answer to "go"
//   note=FILE  appends its working directory, arguments and "setoption" lines to FILE
//   golog=FILE appends its "go" lines to FILE
//   line=M1,M2,... plays the move of the line for the game's ply (both
//              sides take the same line), and never answers a "go" past its end
//   option=NAME  declares a string option NAME in its answer to "uci"
//              (repeatable; the name may hold blanks)
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/matchrunner/Referee.h"

using namespace zandrel::match;

namespace {

// The script, read from the arguments; it outlives the main thread.
std::string play = "random", illegalMove = "e2e5", note, goLog, score;
std::vector<std::string> lineMoves, declared;
int64_t flagAt = 0, illegalAt = 0, crashAt = 0, closeAt = 0, sleepMs = 0, sleepFrom = 1, exitAfter = -1,
        closeAfter = -1, chatterMs = 0, talkLines = 0, againMs = -1;
uint32_t seed = 1;
bool mute = false, unready = false, noquit = false, leaveGroup = false, mainExit = false;

bool outputClosed = false;
int64_t answers = 0;

// Exits or closes the output when the script says so after this many answers.
void afterAnswers() {
    if (answers == exitAfter) std::exit(0);
    if (answers == closeAfter) {
        ::close(STDOUT_FILENO);
        outputClosed = true;
    }
}

void answer(const std::string& text) {
    if (outputClosed) return;
    std::cout << text << std::endl;
    ++answers;
    afterAnswers();
}

// A child that writes to the engine's output until it is ended.
void startChatter() {
    if (::fork() != 0) return;
    ::close(STDIN_FILENO);
    const std::string text = "info string chatter\n";
    while (::write(STDOUT_FILENO, text.data(), text.size()) > 0) ::usleep(static_cast<useconds_t>(chatterMs * 1000));
    ::_exit(0);
}

// The answer to a "go": the move, then what the script adds after it.
void answerGo(const std::string& best) {
    answer("bestmove " + best);
    if (outputClosed) return;
    if (againMs >= 0) {
        std::thread([text = "bestmove " + best + "\n"] {
            std::this_thread::sleep_for(std::chrono::milliseconds(againMs));
            [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        }).detach();
    }
    if (talkLines > 0) {
        std::string talk = "info string talk";
        talk.resize(79, '.');
        talk += '\n';
        for (int64_t i = 0; i < talkLines; ++i) std::cout << talk;
        std::cout.flush();
    }
}

int speakUci();

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        const std::string key = a.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (key == "play") play = value;
        if (key == "seed")
            seed = value == "pid" ? static_cast<uint32_t>(::getpid()) : static_cast<uint32_t>(std::stoul(value));
        if (key == "flag") flagAt = std::stoll(value);
        if (key == "illegal") illegalAt = std::stoll(value);
        if (key == "illegalmove") illegalMove = value;
        if (key == "crash") crashAt = std::stoll(value);
        if (key == "closeout") closeAt = std::stoll(value);
        if (key == "exitafter") exitAfter = std::stoll(value);
        if (key == "closeafter") closeAfter = std::stoll(value);
        if (key == "chatter") chatterMs = std::stoll(value);
        if (key == "talk") talkLines = std::stoll(value);
        if (key == "again") againMs = std::stoll(value);
        if (key == "sleep") sleepMs = std::stoll(value);
        if (key == "sleepfrom") sleepFrom = std::stoll(value);
        if (key == "score") score = value;
        if (key == "note") note = value;
        if (key == "golog") goLog = value;
        if (key == "option") declared.push_back(value);
        if (key == "line") {
            std::istringstream moves(value);
            for (std::string m; std::getline(moves, m, ',');) lineMoves.push_back(m);
        }
        mute |= a == "mute";
        unready |= a == "unready";
        noquit |= a == "noquit";
        leaveGroup |= a == "leavegroup";
        mainExit |= a == "mainexit";
    }
    if (noquit) ::signal(SIGTERM, SIG_IGN);
    if (leaveGroup && ::setpgid(0, ::getpgid(::getppid())) != 0) return 6;
    if (!note.empty()) {
        std::ofstream out(note, std::ios::app);
        char cwd[4096];
        out << "cwd " << (::getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
        for (int i = 1; i < argc; ++i) out << "arg " << argv[i] << "\n";
    }
    if (chatterMs > 0) startChatter();
    afterAnswers();
    if (mainExit) {
        std::thread([] { std::exit(speakUci()); }).detach();
        ::pthread_exit(nullptr);
    }
    return speakUci();
}

namespace {

int speakUci() {
    std::mt19937 rng(seed);
    RefBoard board = startBoard();
    std::vector<std::string> played;  // the moves that led to board
    int64_t goes = 0;
    bool silent = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "uci") {
            if (!mute && !outputClosed) {
                std::cout << "id name fakeuci" << std::endl;
                for (const std::string& name : declared)
                    std::cout << "option name " << name << " type string default x" << std::endl;
            }
            if (!mute) answer("uciok");
        } else if (cmd == "setoption") {
            if (!note.empty()) std::ofstream(note, std::ios::app) << line << "\n";
        } else if (cmd == "isready") {
            if (!unready) answer("readyok");
        } else if (cmd == "quit") {
            if (!noquit) return 0;
        } else if (cmd == "position") {
            std::vector<std::string> moves;
            std::string w;
            while (in >> w) {
                if (w != "startpos" && w != "moves") moves.push_back(w);
            }
            // Only the moves beyond the last position are made again.
            const bool extends = moves.size() >= played.size() &&
                                 std::equal(played.begin(), played.end(), moves.begin());
            if (!extends) {
                board = startBoard();
                played.clear();
            }
            for (size_t i = played.size(); i < moves.size(); ++i) {
                const auto m = moveFromUci(board, moves[i]);
                if (!m) return 5;
                board = afterMove(board, *m);
                played.push_back(moves[i]);
            }
        } else if (cmd == "go") {
            ++goes;
            if (!goLog.empty()) std::ofstream(goLog, std::ios::app) << line << "\n";
            if (silent || goes == flagAt) {
                silent = true;
                continue;
            }
            if (goes == crashAt) return 3;
            if (goes == closeAt) {
                ::close(STDOUT_FILENO);
                outputClosed = silent = true;
                continue;
            }
            if (sleepMs > 0 && goes >= sleepFrom) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
            if (!score.empty() && !outputClosed) std::cout << "info depth 1 score cp " << score << " pv" << std::endl;
            if (goes == illegalAt) {
                answerGo(illegalMove);
                continue;
            }
            if (!lineMoves.empty()) {
                if (played.size() < lineMoves.size()) answerGo(lineMoves[played.size()]);
                continue;
            }
            const RefMoveList moves = legalMoves(board);
            std::string best = "0000";
            if (play == "fool") {
                for (const char* m : {"f2f3", "g2g4", "e7e5", "d8h4"}) {
                    if (moveFromUci(board, m) && best == "0000") best = m;
                }
            }
            if (best == "0000" && moves.size > 0) best = uciText(moves.items[rng() % moves.size]);
            answerGo(best);
        }
    }
    while (noquit) ::pause();
    return 0;
}

}  // namespace
