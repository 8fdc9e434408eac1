// Candidate names and parameter files: every candidate is named
// "<run>-<generation>-<number>.txt", which is also its player name, its
// engine's argument and the name of its parameter file in "Current".
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "Struct/Evolve.h"

namespace zandrel {

std::string candidateFileName(const std::string& runName, int32_t cycle, int32_t number);

// The path of a player's parameter file, relative to the evolve directory:
// "Current/<name>".
std::string candidateFilePath(const std::string& name);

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
// clock reading, each as status.txt is written (replaceTextFile), so that a
// state saved after this names no file that a crash can leave empty or cut
// short. Stops with a FatalError naming the file that fails.
void writeCandidates(const std::vector<PlayerParams>& pairs);

// The text of a player's parameter file, which must hold the parameters the
// state gives the player: the text writeCandidates makes of them (with any
// creation time). A player's engine reads its parameters from that file:
// without it, or with a file emptied or cut short, the engine would play its
// built-in ones under the player's name, and the result would be booked to
// the player. Stops with a FatalError that names the file otherwise, before
// anything is played or saved.
std::string requireCandidateFile(const std::string& name, const std::vector<double>& values);

// After a match: the player's file must still hold `held`, the text that
// requireCandidateFile gave before it; else the engines may have played
// without it, and this stops with a FatalError before the result is booked.
void requireCandidateFileKept(const std::string& name, const std::string& held);

}  // namespace zandrel
