set(STAFF_TEST_FIXTURE ${CMAKE_CURRENT_LIST_DIR}/DemoMagazin.cpp ${CMAKE_CURRENT_LIST_DIR}/DemoMagazin.h)
magazin_test(tst_staff SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_staff.cpp ${STAFF_TEST_FIXTURE} LIBS magazin_windows)
