magazin_test(tst_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_settings.cpp LIBS magazin_data)
magazin_test(tst_schema SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_schema.cpp LIBS magazin_data)
