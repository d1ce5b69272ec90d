magazin_test(tst_datasetedges SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_datasetedges.cpp LIBS platform_db)
