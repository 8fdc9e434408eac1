// samplewriter <FEN file>: writes the feature vectors of every position and
// of its castling and non-capturing successors to "theVectors.txt".
#include <iostream>
#include <string>
#include <vector>

#include "tools/samplewriter/SampleWriter.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return zandrel::samplewriter::runSampleWriter(args, "theVectors.txt", std::cout, std::cerr);
}
