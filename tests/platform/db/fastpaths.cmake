magazin_test(tst_lookupbuild SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_lookupbuild.cpp LIBS platform_db)
magazin_test(tst_sqlitefetch SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sqlitefetch.cpp LIBS platform_db)
