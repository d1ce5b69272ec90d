magazin_test(tst_datasetedges SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_datasetedges.cpp ${CMAKE_CURRENT_LIST_DIR}/MasterDetailFixture.cpp LIBS platform_db)
