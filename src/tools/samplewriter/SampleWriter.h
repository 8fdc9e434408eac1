// samplewriter: the feature vectors of the positions of a FEN file and of
// their castling and non-capturing successors, one line per position in
// "theVectors.txt", for the weight fitting of weightfit.
#pragma once

#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Hash/TransTab.h"
#include "Moves/BaseTypes.h"
#include "Struct/Status.h"

namespace zandrel::samplewriter {

// A failure that ends the run: the message for standard error.
struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The context of the node layer: log messages become "Info: " lines on the
// console; no clock is ever asked for (the moves made are never searched).
class ConsoleCtx final : public CtxMon {
public:
    explicit ConsoleCtx(std::ostream& console) : console_(&console) {}
    void informCtx(const SearchMes& message) const override;
    int64_t timeCtx() const override { return 0; }

private:
    std::ostream* console_;
};

// What the positions of a run share: one table and one history, neither
// stored into nor read, and the tools' default parameters.
class SampleRun {
public:
    explicit SampleRun(std::ostream& console);

    // The line of one FEN text: "(" root vector "," successor vectors ")" and
    // a line feed. The root is evaluated for the side to move, every
    // successor for its opponent; a move the node layer refuses (a pinned
    // piece leaving its line) has no vector. Throws RunError for a text that
    // is no FEN or a position the engine cannot play.
    std::string sampleLine(std::string_view fen);

private:
    ConsoleCtx ctx_;
    TransTab table_;
    MyState proto_;  // the fields every position's state starts from, stack empty
};

// A feature vector as the file writes it: "[v1,v2,...]".
std::string showFeatures(const FeatList& f);

// The program: args are the command-line words after the program name. Reads
// the FEN file args[0], writes `outName`, echoes "Fen: " lines on the console.
// Returns the exit status; a failure is reported on `errors`, and every line
// written before it stays in the output file.
int runSampleWriter(std::span<const std::string> args, const std::string& outName, std::ostream& console,
                    std::ostream& errors);

}  // namespace zandrel::samplewriter
