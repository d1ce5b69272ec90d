set(DBCONTROLS_FIXTURE ${CMAKE_CURRENT_LIST_DIR}/DbControlsFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/DbControlsFixture.h)
magazin_test(tst_dbedit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbedit.cpp ${DBCONTROLS_FIXTURE} LIBS platform_ui)
magazin_test(tst_dbgrid SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbgrid.cpp ${DBCONTROLS_FIXTURE} LIBS platform_ui)
magazin_test(tst_dbnavigator SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbnavigator.cpp ${DBCONTROLS_FIXTURE} LIBS platform_ui)
