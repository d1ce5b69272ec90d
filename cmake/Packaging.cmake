# What `make install` puts into the prefix, and the Debian package `make package` builds from it:
# the program, the schema scripts for the administrator, the menu entry with its icon, the
# AppStream metainfo, the manual page, the changelog and the copyright file.
include(GNUInstallDirs)

set(MAGAZIN_MAINTAINER "Magazin developers <magazin@shop.example>" CACHE STRING
    "The Debian package's maintainer, as: Name <address>")
set(MAGAZIN_ICON_SIZES 16 22 24 32 48 64 128 256)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS magazin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB schema_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/schema/*.sql)
install(FILES ${schema_scripts} DESTINATION ${CMAKE_INSTALL_DATADIR}/magazin/schema)
install(FILES ${packaging}/magazin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/local.shop.magazin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/magazin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The PNG icons, drawn from the SVG one.
find_program(MAGAZIN_RSVG_CONVERT rsvg-convert)
set(icon_files)
if(MAGAZIN_RSVG_CONVERT)
  foreach(size ${MAGAZIN_ICON_SIZES})
    set(png ${generated}/icons/${size}x${size}/magazin.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
      COMMAND ${MAGAZIN_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${packaging}/magazin.svg
      DEPENDS ${packaging}/magazin.svg VERBATIM)
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "rsvg-convert not found (package librsvg2-bin): only the SVG icon is installed")
endif()

# The manual page and the changelog, compressed as Debian wants them.
configure_file(${packaging}/magazin.1.in ${generated}/magazin.1 @ONLY)
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
foreach(file magazin.1 changelog)
  add_custom_command(OUTPUT ${generated}/${file}.gz
    COMMAND gzip -9 -n -f -k ${generated}/${file}
    DEPENDS ${generated}/${file} VERBATIM)
  list(APPEND icon_files ${generated}/${file}.gz)
endforeach()
add_custom_target(magazin_install_files ALL DEPENDS ${icon_files})
install(FILES ${generated}/magazin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.gz ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its dependencies: the shared libraries the program links (found by
# dpkg-shlibdeps), and what it loads at run time: the Qt SQL drivers, unixODBC with the FreeTDS
# driver for SQL Server, and libsecret, which QtKeychain opens to reach the keyring.
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME magazin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MAGAZIN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "goods, employees and suppliers of a shop in one database")
# Lines of at most 79 characters; no quotes or semicolons, which CPack does not escape.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop front-end for a shop's database: the goods on sale with their\n"
    "type and manufacturer, the employees with position, address and department,\n"
    "and the suppliers. The data lives in Microsoft SQL Server (through ODBC and\n"
    "FreeTDS), PostgreSQL or a SQLite file, and the password in the keyring.\n"
    "An administrator points a till at the server with magazin --setup and\n"
    "checks it with magazin --check.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MAGAZIN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-odbc, libodbc2, tdsodbc, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsecret-tools")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
