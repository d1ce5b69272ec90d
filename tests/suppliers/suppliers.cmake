magazin_test(tst_postavshiki SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_postavshiki.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../staff/DemoMagazin.cpp ${CMAKE_CURRENT_LIST_DIR}/../staff/DemoMagazin.h
  LIBS magazin_windows)
