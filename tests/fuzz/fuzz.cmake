# The criterion fuzz target's committed inputs, replayed in the main build. The fuzzing itself
# needs clang's libFuzzer and runs from scripts/run-fuzz.
magazin_test(tst_fuzz_replay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fuzz_replay.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_criterion.cpp
  LIBS platform_db)
target_compile_definitions(tst_fuzz_replay PRIVATE FUZZ_CASES_DIR="${CMAKE_CURRENT_LIST_DIR}")
