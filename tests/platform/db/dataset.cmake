magazin_test(tst_dataset SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dataset.cpp ${CMAKE_CURRENT_LIST_DIR}/MasterDetailFixture.cpp LIBS platform_db)
