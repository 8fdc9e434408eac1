/*
 * Turns a file of FEN texts into lines of feature vectors. runSampleWriter hands each input line
 * to SampleRun::sampleLine, which evaluates the root position, then makes and takes back the
 * generated moves on a copy of the prototype state and collects the vector each one leaves. A
 * rejected position travels up as a RunError, to which runSampleWriter adds the file name and line
 * number before it ends the run with status 1.
 */
#include "tools/samplewriter/SampleWriter.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>

#include "Config/Config.h"
#include "Eval/TuningParams.h"
#include "Moves/Base.h"
#include "Moves/Board.h"
#include "Moves/PositionCheck.h"

namespace zandrel::samplewriter {

void ConsoleCtx::informCtx(const SearchMes& message) const {
    if (const auto* log = std::get_if<LogMes>(&message)) *console_ << "Info: " << log->lmText << std::endl;
}

// proto_.hash comes from table_; the class declares table_ first, so it is destroyed after proto_.
SampleRun::SampleRun(std::ostream& console) : ctx_(console), table_(newCache(defaultGConfig())) {
    proto_.hash = table_.cache();
    proto_.hist = newHist();
    proto_.evalst = std::make_shared<const EvalState>(tuningDefaultState());
}

std::string showFeatures(const FeatList& f) {
    std::string out = "[";
    for (int i = 0; i < f.size; ++i) {
        if (i) out += ',';
        out += std::to_string(f[i]);
    }
    return out + "]";
}

std::string SampleRun::sampleLine(std::string_view fen) {
    MyPos p;
    try {
        p = updateCheck(updateAttacs(updatePieces(posFromFen(fen))));
    } catch (const FatalError& e) {
        // Rewrapped as a RunError, the one type that the loop in runSampleWriter prefixes with
        // file and line.
        throw RunError(std::string("invalid FEN: ") + e.what());
    }
    // The move generators assume a playable position; refuse any other here
    // rather than stop inside them.
    if (const std::string why = playabilityError(p); !why.empty()) throw RunError("invalid FEN: " + why);

    FeatList root;
    posEval(p, colorToMove(p), *proto_.evalst, root);

    // A copy for every call: proto_ keeps its empty stack, and no position of one line reaches the
    // next.
    MyState s = proto_;
    s.stack.push_back(updatePos(p));
    Node node(makeNodeDict(ctx_), s);
    const MoveLists lists = node.genMoves(0, 0, false);

    std::string line = "(" + showFeatures(root) + ",[";
    bool first = true;
    for (Move m : lists.second) {
        if (node.doMove(m, false) == Illegal) continue;  // nothing was pushed
        // The flag, not the position in the list, decides the comma: if the first move is refused,
        // the second one's vector still opens the list without one.
        if (!first) line += ',';
        first = false;
        // Read before undoMove, while the successor is still on top of the stack.
        line += showFeatures(s.stack.back().staticFeats);
        node.undoMove();
    }
    return line + "])\n";
}

int runSampleWriter(std::span<const std::string> args, const std::string& outName, std::ostream& console,
                    std::ostream& errors) {
    try {
        if (args.empty()) throw RunError("usage: samplewriter <FEN file>");
        SampleRun run(console);
        std::ifstream in(args[0], std::ios::binary);
        if (!in) throw RunError("cannot open " + args[0] + ": " + std::strerror(errno));
        // A directory opens and fails only when read: the first read comes
        // before the output file is truncated.
        errno = 0;
        in.peek();
        if (in.bad()) throw RunError("cannot read " + args[0] + ": " + std::strerror(errno ? errno : EIO));
        std::ofstream out(outName, std::ios::binary | std::ios::trunc);
        if (!out) throw RunError("cannot write " + outName + ": " + std::strerror(errno));

        std::string fen;
        for (int64_t lineNo = 1; std::getline(in, fen); ++lineNo) {
            console << "Fen: " << fen << std::endl;
            std::string sample;
            try {
                sample = run.sampleLine(fen);
            } catch (const RunError& e) {
                throw RunError(args[0] + ":" + std::to_string(lineNo) + ": " + e.what());
            }
            // Flushed line by line: the samples before a failing line stay.
            if (!out.write(sample.data(), static_cast<std::streamsize>(sample.size())).flush())
                throw RunError("cannot write " + outName);
        }
        // getline ends the loop at the end of the file and on a read error alike; only the error
        // sets badbit.
        if (in.bad()) throw RunError("cannot read " + args[0]);
        return 0;
    } catch (const std::exception& e) {
        errors << "samplewriter: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace zandrel::samplewriter
