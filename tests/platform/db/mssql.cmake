magazin_test(tst_mssql SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mssql.cpp LIBS platform_db)
