// Evaluation-parameter files: their text turned into settings and an
// evaluation state, and the choice of the file to read.
//
// A file holds one setting a line, name "=" value; lines that are blank or
// whose first non-blank characters are "--" are skipped. White space
// (isWhiteSpace) anywhere in a line is dropped, also inside a name or a number. Values are
// decimal reals (optional minus, digits, optional "." and digits, optional
// exponent) or the words NaN and Infinity, optionally negated. Names that
// are no parameter are ignored; a file read for a state also gives a warning
// for each such name in a setting line (unknownParamLines).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Eval/Eval.h"

namespace zandrel {

// An existing path that is not a directory; any error while testing counts
// as absent.
bool isPresentFile(const std::string& name);

// Blank lines and comment lines.
bool isSkipLine(std::string_view line);

// The value of a number written by the file grammar (no white space), or
// nothing when the text is not such a number. Exponents beyond the range of
// a double give an infinity or zero.
std::optional<double> parseParamValue(std::string_view text);

// One setting per line that is not skipped, in line order. A line without
// "=", or with a value that is not a number, gives a setting without value.
std::vector<ParamSetting> parseEvalParams(std::string_view text);

// A line in the form the writers of these files use, a name (an ASCII letter
// or "_", then letters, digits or "_"), "=" and a number, whose name is no
// parameter of the table: most likely a misspelt one. Lines of any other form
// are not listed, so that a tool's whole output saved as a file (its progress
// lines beside the setting lines) loads without a word.
struct UnknownParamLine {
    int32_t line;  // counted from 1
    std::string name;

    bool operator==(const UnknownParamLine&) const = default;
};
std::vector<UnknownParamLine> unknownParamLines(const ParamTable& table, std::string_view text);

// "the parameter file <file>, line <n>: <name> is no parameter; the line is
// ignored".
std::string unknownParamWarning(const std::string& fileName, const UnknownParamLine& unknown);

// Whether a line of the text names a parameter of the table (it sets one):
// false for an empty file, one of comments and blank lines only, and one whose
// names are all unknown.
bool setsAParameter(const ParamTable& table, std::string_view text);

// The warning for a file read that sets no parameter, naming the file.
std::string noParameterWarning(const std::string& fileName);

// The state of the file's settings over the table's defaults. Throws
// EvalParamError when the file cannot be read (with the system's reason) or
// when a parameter's last setting has no value; the message names the file.
EvalState readEvalState(const ParamTable& table, const std::string& fileName);

// "evalParams", then "-" and each part from the last to the first, ".txt".
std::string evalParamFileName(std::span<const std::string_view> parts);

// A state and the name to append to the engine's "id name" reply: the
// explicit file name when one was read, else empty; and the warnings for the
// unknown names of the file read (unknownParamWarning) and, when it sets no
// parameter, noParameterWarning, for the user.
struct EvalParamChoice {
    std::string name;
    EvalState state;
    std::vector<std::string> warnings = {};
};

// Reads the first candidate that is an existing file and not a directory
// (one that cannot be examined counts as absent); the defaults when none is.
// The name of the result is always empty.
EvalParamChoice findEvalParamFile(const ParamTable& table, std::span<const std::string> candidates);

// With explicit names, only the first counts and must be readable: its state
// and its name, or EvalParamError with the system's reason (a missing file
// and a directory included). Without, the first present of the candidates
// built from the parts (b, a), (a) and none, in that order.
EvalParamChoice loadEvalParams(const ParamTable& table, std::span<const std::string> explicitNames,
                               std::string_view partA, std::string_view partB);

}  // namespace zandrel
