// A scripted node layer for the search's tests: a game tree of numbered
// positions, each with its static value, check flag, move lists and the
// result of each move; a transposition table by position; a clock; and a
// log of every node call in order.
#pragma once

#include <cstdint>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Search/AlbetaTypes.h"

namespace zandrel::testing {

struct ScriptPos {
    ScriptPos() = default;
    ScriptPos(int32_t v, bool inCheck = false) : value(v), check(inCheck) {}

    int32_t value = 0;         // staticVal
    bool check = false;        // inCheck
    std::vector<Move> first;   // genMoves' first list
    std::vector<Move> second;  // genMoves' second list
    std::vector<Move> tact;    // genTactMoves
    // The result of each move and the position it leads to; a move not
    // listed here is Illegal.
    std::map<Move, std::pair<DoResult, int>> results;
    int nullChild = -1;  // the position after a null move; -1: a fresh one with no moves
};

class ScriptedNode {
public:
    ScriptedNode() { positions.emplace_back(); }

    // Adds a position and yields its number.
    int add(ScriptPos p = {}) {
        positions.push_back(std::move(p));
        return static_cast<int>(positions.size()) - 1;
    }
    ScriptPos& pos(int id) { return positions.at(id); }
    int current() const { return stack.back(); }

    // Move `m` from position `from` leads to `to` with result r; the move is
    // put at the end of the first (or second) list.
    void link(int from, Move m, int to, DoResult r = Exten(0), bool second = false) {
        ScriptPos& p = pos(from);
        (second ? p.second : p.first).push_back(m);
        p.results[m] = {r, to};
    }

    // ---- NodeOps

    int32_t staticVal() {
        note("staticVal");
        return cur().value;
    }
    int32_t materVal() { return 0; }
    MoveLists genMoves(int32_t depth, int32_t ply, bool flag) {
        note("genMoves " + std::to_string(depth) + " " + std::to_string(ply) + " " + (flag ? "T" : "F"));
        MoveLists l;
        for (Move m : cur().first) l.first.push(m);
        for (Move m : cur().second) l.second.push(m);
        return l;
    }
    MoveList genTactMoves() {
        note("genTactMoves");
        MoveList l;
        for (Move m : cur().tact) l.push(m);
        return l;
    }
    bool legalMove(Move m) {
        note("legalMove " + std::to_string(m));
        const ScriptPos& p = cur();
        auto in = [m](const std::vector<Move>& v) { return std::find(v.begin(), v.end(), m) != v.end(); };
        return in(p.first) || in(p.second);
    }
    bool killCandidate(Move a, Move b) {
        note("killCandidate " + std::to_string(a) + " " + std::to_string(b));
        return killCandidateRule ? killCandidateRule(a, b) : (a & 63) != (b & 63);
    }
    bool moveQuery(Move, Move) { return true; }
    bool inCheck() {
        note("inCheck");
        return cur().check;
    }
    DoResult doMove(Move m, bool q) {
        note("doMove " + std::to_string(m) + (q ? " q" : ""));
        ++nodes;
        const ScriptPos& p = cur();
        const auto it = p.results.find(m);
        if (it == p.results.end() || it->second.first.kind == DoKind::Illegal) return Illegal;
        stack.push_back(it->second.second);
        ++made;
        return it->second.first;
    }
    void undoMove() {
        note("undoMove");
        if (stack.size() <= 1) throw std::logic_error("ScriptedNode: undoMove on the root");
        stack.pop_back();
    }
    void histUpdate(bool f, int32_t d, int32_t slot, Move m) {
        note("histUpdate " + std::string(f ? "T" : "F") + " " + std::to_string(d) + " " + std::to_string(slot) + " " +
             std::to_string(m));
    }
    void doNullMove() {
        note("doNullMove");
        int c = cur().nullChild;
        if (c < 0) {
            if (nullPos < 0) nullPos = add(ScriptPos{nullValue});
            c = nullPos;
        }
        stack.push_back(c);
    }
    TTRead ttRead() {
        note("ttRead");
        const auto it = table.find(current());
        return it == table.end() ? ttNoEntry : it->second;
    }
    void ttStore(int32_t d, int32_t t, int32_t s, Move m, int64_t n) {
        note("ttStore " + std::to_string(d) + " " + std::to_string(t) + " " + std::to_string(s) + " " +
             std::to_string(m) + " " + std::to_string(n));
        table[current()] = TTRead{d, t, s, m, static_cast<int32_t>(n)};
    }
    int64_t curNodes() { return nodes; }
    void inform(const SearchMes& msg) {
        note("inform");
        messages.push_back(msg);
    }
    RootResult choose(bool flag, const std::vector<RootResult>& results) {
        note("choose " + std::string(flag ? "T" : "F") + " " + std::to_string(results.size()));
        chooseCalls.push_back(results);
        return results.empty() ? RootResult{0, {}} : results.front();
    }
    bool isTimeout(int64_t limit) {
        note("isTimeout " + std::to_string(limit));
        const bool past = limit < clock;
        clock += clockStep;
        return past;
    }

    // ---- What the test reads

    // The InfoStr texts sent, in order.
    std::vector<std::string> infoStrings() const {
        std::vector<std::string> out;
        for (const SearchMes& m : messages)
            if (const auto* s = std::get_if<InfoStr>(&m)) out.push_back(s->isText);
        return out;
    }
    // The log entries that start with `prefix`.
    std::vector<std::string> calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& s : log)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
    int count(const std::string& prefix) const { return static_cast<int>(calls(prefix).size()); }

    std::vector<ScriptPos> positions;
    std::vector<int> stack{0};
    std::map<int, TTRead> table;
    int64_t clock = 0;
    int64_t clockStep = 0;      // what the clock advances after each reading
    int64_t nodes = 0;          // doMove calls
    int64_t made = 0;           // moves made (not Illegal)
    int32_t nullValue = 10000;  // static value of the default null-move position: no null move refutes
    int nullPos = -1;
    bool logging = true;
    std::vector<std::string> log;
    std::vector<SearchMes> messages;
    std::vector<std::vector<RootResult>> chooseCalls;
    std::function<bool(Move, Move)> killCandidateRule;

private:
    const ScriptPos& cur() const { return positions.at(stack.back()); }
    void note(std::string s) {
        if (logging) log.push_back(std::move(s));
    }
};

static_assert(NodeOps<ScriptedNode>);

// A random game tree below position `root`: `depth` plies, 0 to `width`
// moves per position (some Illegal, some Final 0), static values multiples
// of 4 in -400..400. Every move carries the tactical bit, so that no move is
// reduced or pruned as quiet; null moves lead to positions that refute
// nothing. Move words are small numbers, distinct within a position.
inline void randomTree(ScriptedNode& n, int root, int depth, int width, std::mt19937& rng) {
    std::uniform_int_distribution<int> val(-100, 100), moves(0, width), kind(0, 19);
    n.pos(root).value = 4 * val(rng);
    if (depth == 0) return;
    const int k = moves(rng);
    for (int i = 0; i < k; ++i) {
        const Move m = static_cast<Move>(i + 1) | tacticalFlag;
        const int c = n.add();
        const int what = kind(rng);
        if (what == 0) {
            n.pos(root).first.push_back(m);  // listed but Illegal
            continue;
        }
        n.link(root, m, c, what == 1 ? Final(0) : Exten(0), i % 2 == 1);
        if (what != 1) randomTree(n, c, depth - 1, width, rng);
    }
}

// Plain negamax over a scripted tree to `depth`: the static value at depth
// 0 and where no move is listed, 0 (stalemate) where every listed move is
// Illegal, 0 for a Final move.
inline int32_t negamax(const ScriptedNode& n, int id, int depth) {
    const ScriptPos& p = n.positions.at(id);
    if (depth == 0 || (p.first.empty() && p.second.empty())) return p.value;
    int32_t best = INT32_MIN;
    for (const auto* list : {&p.first, &p.second})
        for (Move m : *list) {
            const auto it = p.results.find(m);
            if (it == p.results.end()) continue;
            const int32_t v = it->second.first.kind == DoKind::Final ? -it->second.first.value
                                                                     : -negamax(n, it->second.second, depth - 1);
            best = std::max(best, v);
        }
    return best == INT32_MIN ? gameEndScore(p.check != 0) : best;
}

}  // namespace zandrel::testing
