// weightfit: fits the evaluation weights to the samples of "theVectors.txt"
// and prints the best weights found. Takes no arguments.
#include <iostream>

#include "Struct/RandomSource.h"
#include "tools/weightfit/FeatureOptimizer.h"
#include "tools/weightfit/WeightFit.h"

int main() {
    using namespace zandrel;
    return weightfit::runWeightFit("theVectors.txt", weightfit::searchSteps, processUniformSource(), std::cout,
                                   std::cerr);
}
