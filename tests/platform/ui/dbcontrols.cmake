set(DBCONTROLS_FIXTURE ${CMAKE_CURRENT_LIST_DIR}/DbControlsFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/DbControlsFixture.h)
magazin_test(tst_dbedit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbedit.cpp ${DBCONTROLS_FIXTURE} LIBS platform_ui)
