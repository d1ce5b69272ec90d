magazin_test(tst_connection SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_connection.cpp LIBS platform_db)
magazin_test(tst_dialects SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dialects.cpp LIBS platform_db)
