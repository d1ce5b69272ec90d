magazin_test(tst_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_startup.cpp LIBS magazin_windows)

# The real program on a private Xvfb display.
find_package(X11 QUIET)
find_program(MAGAZIN_XVFB Xvfb)
find_program(MAGAZIN_XDOTOOL xdotool)
find_program(MAGAZIN_XWININFO xwininfo)
find_program(MAGAZIN_XPROP xprop)
if(X11_FOUND AND MAGAZIN_XVFB AND MAGAZIN_XDOTOOL AND MAGAZIN_XWININFO AND MAGAZIN_XPROP)
  add_executable(x11close ${CMAKE_CURRENT_LIST_DIR}/x11close.cpp)
  target_link_libraries(x11close PRIVATE X11::X11)
  foreach(scenario default unreachable)
    add_test(NAME magazin_xvfb_${scenario}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-magazin-xvfb.sh
                     $<TARGET_FILE:magazin> $<TARGET_FILE:x11close> ${scenario})
    set_tests_properties(magazin_xvfb_${scenario} PROPERTIES TIMEOUT 120)
  endforeach()
else()
  message(STATUS "magazin_xvfb test left out: needs libX11, Xvfb, xdotool, xwininfo and xprop")
endif()
