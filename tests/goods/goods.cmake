set(GOODS_FIXTURE ${CMAKE_CURRENT_LIST_DIR}/GoodsFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/GoodsFixture.h)
magazin_test(tst_tovary SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tovary.cpp ${GOODS_FIXTURE} LIBS magazin_windows)
magazin_test(tst_edittovar SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_edittovar.cpp ${GOODS_FIXTURE} LIBS magazin_windows)
magazin_test(tst_tovaryadd SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tovaryadd.cpp ${GOODS_FIXTURE} LIBS magazin_windows)
