magazin_test(tst_application SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_application.cpp LIBS platform_ui)
magazin_test(tst_forms SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_forms.cpp LIBS platform_ui)
