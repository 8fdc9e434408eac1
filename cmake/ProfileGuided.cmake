# The profile-guided build of the core.
#
# A build with ZANDREL_PGO on drives a second, instrumented configuration of
# the same sources in <build>/pgo-training: it builds suiteprobe and the
# search program with -fprofile-generate, runs the training searches of
# cmake/TrainProfile.cmake (suite positions without origin labels, a few
# other positions with them, as the engine searches), and writes the counts
# into <build>/pgo-profile. The core of the build is then compiled with
# -fprofile-use from there. The counts are named after each object's path
# below its own build folder (-fprofile-prefix-path), so the two folders
# find the same files.
#
# Every build runs the instrumented build's own make first: after a source
# edit it recompiles what changed, the training runs again and writes a new
# stamp, and every core object, which depends on the stamp, is compiled
# again with the fresh counts. Without a change nothing is run again. An
# object for which no counts exist is compiled as in the plain build.

set(ZANDREL_PGO_ACTIVE OFF)
if(ZANDREL_PGO_TRAINING)
  # The instrumented build. Counters are updated without atomics: the
  # training searches run on one thread.
  add_compile_options(-fprofile-generate=${ZANDREL_PGO_TRAINING} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-update=single)
  add_link_options(-fprofile-generate=${ZANDREL_PGO_TRAINING})
elseif(ZANDREL_PGO)
  if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
     AND NOT ZANDREL_SANITIZE AND NOT ZANDREL_TSAN AND NOT ZANDREL_FUZZ)
    set(ZANDREL_PGO_ACTIVE ON)
    message(STATUS "Profile-guided build: the core is compiled with the counts of training searches")
  else()
    message(STATUS "Profile-guided build only for Release builds with g++ and no sanitizer: a plain build")
  endif()
endif()

# Compiles `target` (the core, made of `sources`) with the training counts.
function(zandrel_profile_core target sources)
  if(NOT ZANDREL_PGO_ACTIVE)
    return()
  endif()
  include(ExternalProject)
  set(profile_dir ${CMAKE_BINARY_DIR}/pgo-profile)
  set(stamp ${profile_dir}/trained.stamp)
  if(CMAKE_GENERATOR MATCHES "Make")
    # $(MAKE) shares the calling make's job slots (-j) with the training build.
    set(build_command "$(MAKE)" zandrel_training)
  else()
    set(build_command ${CMAKE_COMMAND} --build <BINARY_DIR> --target zandrel_training)
  endif()
  ExternalProject_Add(zandrel_pgo_training
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/pgo-training
    PREFIX ${CMAKE_BINARY_DIR}/pgo-training-steps
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
               "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
               -DZANDREL_PEXT=${ZANDREL_PEXT}
               -DZANDREL_BENCH=OFF
               -DZANDREL_PGO=OFF
               -DZANDREL_PGO_TRAINING=${profile_dir}
    BUILD_COMMAND ${build_command}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${stamp}
    INSTALL_COMMAND "")
  add_dependencies(${target} zandrel_pgo_training)
  # A count file that no longer matches its source (edited while the build
  # ran) is passed over with a warning, never fails the build.
  target_compile_options(${target} PRIVATE -fprofile-use=${profile_dir} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                         -Wno-missing-profile -Wno-error=coverage-mismatch)
  set_source_files_properties(${sources} PROPERTIES OBJECT_DEPENDS ${stamp})
endfunction()

# In the instrumented build: the target that runs the training searches and
# writes the stamp.
function(zandrel_training_target)
  if(NOT ZANDREL_PGO_TRAINING)
    return()
  endif()
  # The search program over the core alone (the tests' copy links every
  # library), so that the training compiles no more than it runs.
  add_executable(training_search ${PROJECT_SOURCE_DIR}/tests/programs/search.cpp)
  target_include_directories(training_search PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(training_search PRIVATE zandrel_core)
  set(stamp ${ZANDREL_PGO_TRAINING}/trained.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DPROFILE_DIR=${ZANDREL_PGO_TRAINING} -DSUITEPROBE=$<TARGET_FILE:suiteprobe>
            -DSEARCH=$<TARGET_FILE:training_search> -P ${PROJECT_SOURCE_DIR}/cmake/TrainProfile.cmake
    DEPENDS suiteprobe training_search ${PROJECT_SOURCE_DIR}/cmake/TrainProfile.cmake
    COMMENT "Running the training searches of the profile-guided build"
    VERBATIM)
  add_custom_target(zandrel_training DEPENDS ${stamp})
endfunction()
