# What `make install` puts into the prefix, and what the Debian package (debian/, `make package`)
# holds: the program, the schema scripts for the administrator, the menu entry with its icon,
# the AppStream metainfo and the manual page. debian/ adds the changelog and the copyright file.
include(GNUInstallDirs)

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
set(generated_files)
if(MAGAZIN_RSVG_CONVERT)
  foreach(size ${MAGAZIN_ICON_SIZES})
    set(png ${generated}/icons/${size}x${size}/magazin.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
      COMMAND ${MAGAZIN_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${packaging}/magazin.svg
      DEPENDS ${packaging}/magazin.svg VERBATIM)
    list(APPEND generated_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  # The same icons inside the program, for windows of a program that is not installed.
  qt_add_resources(magazin_app magazin_icons PREFIX /icons BASE ${generated}/icons FILES ${generated_files})
  add_custom_target(magazin_icons DEPENDS ${generated_files})
  add_dependencies(magazin_app magazin_icons)
else()
  message(STATUS "rsvg-convert not found (package librsvg2-bin): only the SVG icon is installed")
endif()

# The manual page (debhelper compresses it in the package).
configure_file(${packaging}/magazin.1.in ${generated}/magazin.1 @ONLY)
add_custom_target(magazin_install_files ALL DEPENDS ${generated_files})
install(FILES ${generated}/magazin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
