# The training searches of the profile-guided build, run by the instrumented
# build: cmake -DPROFILE_DIR=... -DSUITEPROBE=... -DSEARCH=... -P TrainProfile.cmake
#
# suiteprobe's 97 suite positions at depth 5 (the search without origin
# labels, as the tools run it), then five more positions through the search
# program with origin labels (as the engine searches). None is a position of
# the search signature, so that the signature's speed says what the profile
# gains elsewhere too. Some 3 s in all; the counts of earlier runs are removed
# first, so they never add up.

set(positions
  "1kr5/3n4/q3p2p/p2n2p1/PppB1P2/5BP1/1P2Q2P/3R2K1 w - - 0 1|8"
  "1q2r1k1/1b2bpp1/p2ppn1p/2p5/P3PP1B/2PB1RP1/2P1Q2P/2KR4 b - - 0 1|8"
  "1k1r3r/1p1b1Q1p/p7/q3p3/4p3/2P1N3/P4PPP/R4RK1 w - - 0 1|8"
  "8/8/2k5/3p4/3P1K2/8/6P1/8 w - - 0 1|14"
  "8/5k2/3r4/8/4R3/5K2/5P2/8 w - - 0 1|11")

file(GLOB old_counts ${PROFILE_DIR}/*.gcda)
if(old_counts)
  file(REMOVE ${old_counts})
endif()
file(REMOVE ${PROFILE_DIR}/trained.stamp)
set(log ${PROFILE_DIR}/training.log)
file(WRITE ${log} "")

function(train)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(APPEND ${log} "${ARGN}\n${out}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "training search failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

train(${SUITEPROBE} 5)
foreach(entry ${positions})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 fen)
  list(GET parts 1 depth)
  train(${SEARCH} ${fen} ${depth})
endforeach()

file(TOUCH ${PROFILE_DIR}/trained.stamp)
