# The Debian package of this build tree (`make package` makes it the same way). Left out of the
# sanitizer build, whose program is not the one that ships.
find_program(MAGAZIN_LINTIAN lintian)
find_program(MAGAZIN_DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(MAGAZIN_APPSTREAMCLI appstreamcli)
find_program(MAGAZIN_DPKG_DEB dpkg-deb)
if(MAGAZIN_SANITIZE)
  return()
endif()
if(MAGAZIN_LINTIAN AND MAGAZIN_DESKTOP_FILE_VALIDATE AND MAGAZIN_APPSTREAMCLI AND MAGAZIN_DPKG_DEB AND MAGAZIN_RSVG_CONVERT)
  add_test(NAME magazin_package
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-package.sh ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}
                   ${PROJECT_VERSION})
  set_tests_properties(magazin_package PROPERTIES TIMEOUT 300)
else()
  message(WARNING "magazin_package test left out: needs lintian, desktop-file-validate, appstreamcli, dpkg-deb and "
                  "rsvg-convert (scripts/install-deps)")
endif()
