// The PGN text of a finished game, and appending it to a file.
#pragma once

#include <string>

#include "tools/matchrunner/GamePlay.h"

namespace zandrel::match {

struct PgnHeader {
    std::string event = "?";
    std::string site = "?";
    std::string date;  // "YYYY.MM.DD"
    std::string round = "?";
    std::string white;
    std::string black;
    std::string timeControl;  // empty: no TimeControl tag
};

// Tags, moves in standard algebraic notation, the reason as a comment and
// the result; lines of at most 79 characters, one blank line after the game.
std::string pgnText(const PgnHeader& header, const GameResult& result);

// Today's local date in the PGN form.
std::string pgnDate();

// Appends text to a file; false with a message in *error when it fails.
bool appendToFile(const std::string& path, const std::string& text, std::string* error);

// A text for one output line: line breaks and other control characters
// become blanks.
std::string oneLine(const std::string& text);

}  // namespace zandrel::match
