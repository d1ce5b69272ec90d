magazin_test(tst_criterion SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_criterion.cpp LIBS platform_db)
