// The referee's board: the full rules of chess (castling, en passant, every
// promotion, check, mate, stalemate, the fifty-move rule, repetition and
// insufficient material) over the core's attack tables. The engine's own node
// layer plays a restricted set of rules, so the match runner keeps this one to
// judge what outside engines play.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Struct/Struct.h"

namespace zandrel::match {

// A move as the referee sees it; promo is Pawn when the move promotes nothing.
struct RefMove {
    Square from = 0;
    Square to = 0;
    Piece promo = Pawn;
    friend constexpr bool operator==(const RefMove&, const RefMove&) = default;
};

// Castling-right bits.
inline constexpr uint8_t castlingRightWhiteShort = 1;
inline constexpr uint8_t castlingRightWhiteLong = 2;
inline constexpr uint8_t castlingRightBlackShort = 4;
inline constexpr uint8_t castlingRightBlackLong = 8;

inline constexpr int8_t noPiece = -1;

struct RefBoard {
    std::array<int8_t, 64> squares{};  // noPiece or colour * 8 + piece
    std::array<Bitboard, 2> byColor{};
    std::array<Bitboard, 6> byPiece{};
    Color side = White;
    uint8_t castling = 0;
    Square epTarget = -1;   // the square a double push passed over, or -1
    int32_t halfMoves = 0;  // plies since the last capture or pawn move
    int32_t fullMove = 1;
};

// Room for the largest number of legal moves any position has (218).
struct RefMoveList {
    int32_t size = 0;
    std::array<RefMove, 256> items;

    const RefMove* begin() const { return items.data(); }
    const RefMove* end() const { return items.data() + size; }
};

inline constexpr std::string_view startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

RefBoard startBoard();
// The board of a FEN text; a malformed one gives nothing and a message in *error.
std::optional<RefBoard> boardFromFen(std::string_view fen, std::string* error = nullptr);
std::string fenOf(const RefBoard& b);

inline Color colorAt(const RefBoard& b, Square s) { return static_cast<Color>(b.squares[s] >> 3); }
inline Piece pieceAt(const RefBoard& b, Square s) { return static_cast<Piece>(b.squares[s] & 7); }

bool squareAttacked(const RefBoard& b, Square s, Color by);
bool inCheck(const RefBoard& b);

RefMoveList legalMoves(const RefBoard& b);
// The board after a move from legalMoves.
RefBoard afterMove(const RefBoard& b, const RefMove& m);

// Coordinate text as UCI writes it: "e2e4", "e7e8q", castling as the king's move.
std::string uciText(const RefMove& m);
// The legal move that a UCI text names, or nothing for a malformed or illegal text.
std::optional<RefMove> moveFromUci(const RefBoard& b, std::string_view text);
// Standard algebraic notation of a legal move, with "+" or "#".
std::string sanText(const RefBoard& b, const RefMove& m);

// Leaf count below b to the given depth.
uint64_t perft(const RefBoard& b, int32_t depth);

// Neither side can ever mate: bare kings, a single minor piece, or bishops
// that all stand on squares of one colour.
bool insufficientMaterial(const RefBoard& b);

// What makes two positions the same for repetition: pieces, side to move,
// castling rights and an en-passant capture that can really be made.
struct PositionKey {
    std::array<int8_t, 64> squares{};
    Color side = White;
    uint8_t castling = 0;
    Square epTarget = -1;
    friend bool operator==(const PositionKey&, const PositionKey&) = default;
};
PositionKey positionKey(const RefBoard& b);

enum class GameOutcome { Ongoing, WhiteWins, BlackWins, Draw };

// The rules' verdict on a position and its history.
struct Verdict {
    GameOutcome outcome = GameOutcome::Ongoing;
    std::string reason;  // "White mates", "Draw by stalemate", ...
};

// The verdict when the side to move oversteps its time: it loses, unless
// its opponent has only its king, which can never mate: then a draw.
Verdict timeoutVerdict(const RefBoard& b);

// A game under way: the start board, the moves so far and the positions seen.
class RefGame {
public:
    RefGame() : RefGame(startBoard()) {}
    explicit RefGame(const RefBoard& start);

    const RefBoard& board() const { return boards_.back(); }
    const RefBoard& startingBoard() const { return boards_.front(); }
    const std::vector<RefMove>& moves() const { return moves_; }
    // The board before move i.
    const RefBoard& boardBefore(size_t i) const { return boards_[i]; }

    // Plays a legal move.
    void play(const RefMove& m);
    // Checkmate, stalemate, threefold repetition, the fifty-move rule or
    // insufficient material, in that order; Ongoing otherwise.
    Verdict verdict() const;

private:
    std::vector<RefBoard> boards_;
    std::vector<PositionKey> keys_;
    std::vector<RefMove> moves_;
};

std::string squareName(Square s);

}  // namespace zandrel::match
