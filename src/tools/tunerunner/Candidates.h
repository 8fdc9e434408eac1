// Candidate names and parameter files: every candidate is named
// "<run>-<generation>-<number>.txt", which is also its player name, its
// engine's argument and the name of its parameter file in "Current".
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "Struct/Evolve.h"

namespace zandrel {

inline constexpr const char* currentDirName = "Current";
inline constexpr const char* playersDirName = "Players";
inline constexpr const char* gamesDirName = "Games";

std::string candidateFileName(const std::string& runName, int32_t cycle, int32_t number);

// The vectors in order with the names of numbers 1, 2, 3 ...
std::vector<PlayerParams> nameCandidates(const std::string& runName, int32_t cycle,
                                         const std::vector<std::vector<double>>& vectors);

// The local time in the layout "%a %b %e %H:%M:%S %Z %Y", English names
// ("Sat Mar  2 14:05:09 CET 2013").
std::string creationTimeText(std::time_t t);

// The file's text: the header line "-- Candidate <name> created on <time>",
// then "<parameter> = <value>" per value in the tuning table's order (as
// many as both have), each line ended by a line feed.
std::string candidateFileText(const std::string& name, const std::vector<double>& values, const std::string& timeText);

// Writes "Current/<name>" for every pair, in order, all with the time of one
// clock reading. Stops with a FatalError naming the file that fails.
void writeCandidates(const std::vector<PlayerParams>& pairs);

}  // namespace zandrel
