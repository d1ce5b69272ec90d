# The program on a bad day: the server goes away, another user writes the same rows, rubbish is
# typed or pasted, the database file or the settings are broken, a password must stay secret.
add_library(magazin_reliability_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MagazinDatabase.cpp ${CMAKE_CURRENT_LIST_DIR}/MagazinDatabase.h
  ${CMAKE_CURRENT_LIST_DIR}/PrivatePgServer.cpp ${CMAKE_CURRENT_LIST_DIR}/PrivatePgServer.h
  ${CMAKE_CURRENT_LIST_DIR}/Reliability.cpp ${CMAKE_CURRENT_LIST_DIR}/Reliability.h)
target_link_libraries(magazin_reliability_support PUBLIC magazin_data magazin_testsupport Qt6::Test)
target_compile_definitions(magazin_reliability_support PRIVATE MAGAZIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

magazin_test(tst_serverloss SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_serverloss.cpp LIBS magazin_reliability_support)
magazin_test(tst_conflicts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_conflicts.cpp LIBS magazin_reliability_support)
magazin_test(tst_badinput SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_badinput.cpp LIBS magazin_reliability_support)

# The same helpers with the whole program: its windows and its start.
add_library(magazin_reliability_program STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ProgramFolders.cpp ${CMAKE_CURRENT_LIST_DIR}/ProgramFolders.h
  ${CMAKE_CURRENT_LIST_DIR}/RunProgram.cpp ${CMAKE_CURRENT_LIST_DIR}/RunProgram.h
  ${CMAKE_CURRENT_LIST_DIR}/UnprivilegedFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/UnprivilegedFiles.h)
target_link_libraries(magazin_reliability_program PUBLIC magazin_reliability_support magazin_windows)

magazin_test(tst_badfiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_badfiles.cpp LIBS magazin_reliability_program)
magazin_test(tst_secrets SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_secrets.cpp LIBS magazin_reliability_program)
magazin_test(tst_windowfaults SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_windowfaults.cpp LIBS magazin_reliability_program)
