magazin_test(tst_dm SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dm.cpp LIBS magazin_data)
magazin_test(tst_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_search.cpp LIBS magazin_data)
