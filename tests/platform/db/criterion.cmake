magazin_test(tst_criterion SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_criterion.cpp LIBS platform_db)
magazin_test(tst_lookupcursor SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_lookupcursor.cpp LIBS platform_db)
