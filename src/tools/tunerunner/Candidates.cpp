#include "tools/tunerunner/Candidates.h"

#include "Eval/Eval.h"
#include "Struct/Struct.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

std::string candidateFileName(const std::string& runName, int32_t cycle, int32_t number) {
    return runName + "-" + std::to_string(cycle) + "-" + std::to_string(number) + ".txt";
}

std::vector<PlayerParams> nameCandidates(const std::string& runName, int32_t cycle,
                                         const std::vector<std::vector<double>>& vectors) {
    std::vector<PlayerParams> out;
    for (size_t i = 0; i < vectors.size(); ++i)
        out.emplace_back(candidateFileName(runName, cycle, static_cast<int32_t>(i + 1)), vectors[i]);
    return out;
}

std::string creationTimeText(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    // The program never sets a locale, so strftime writes the C locale's
    // English names.
    char buf[128];
    const size_t n = std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Z %Y", &local);
    return std::string(buf, n);
}

std::string candidateFileText(const std::string& name, const std::vector<double>& values, const std::string& timeText) {
    std::string text = "-- Candidate " + name + " created on " + timeText + "\n";
    for (size_t i = 0; i < values.size() && i < tuningParamTable.size(); ++i)
        text += std::string(tuningParamTable[i].name) + " = " + showTuningReal(values[i]) + "\n";
    return text;
}

void writeCandidates(const std::vector<PlayerParams>& pairs) {
    const std::string timeText = creationTimeText(std::time(nullptr));
    for (const auto& [name, values] : pairs)
        writeTextFile(joinPath(currentDirName, name), candidateFileText(name, values, timeText));
}

}  // namespace zandrel
