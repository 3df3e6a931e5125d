# What an installation on Linux holds besides the program and its pictures (app/), and the
# Debian package of it; included by packaging/CMakeLists.txt.

# What makes Orvane part of a Linux desktop: its entry in the application menu, its icon, and
# the description that software centres show.
install(FILES ${ORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORVANE_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS icon_sizes)
    install(FILES ${ORVANE_ICON_DIRECTORY}/${size}x${size}/${ORVANE_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${ORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page, and the changelog and the copyright as Debian keeps them for every package.
# The first two are compressed as Debian policy asks: at the highest level, with no name or
# time in the header, so that the same text always gives the same file.
find_program(GZIP gzip REQUIRED)
function(orvane_install_compressed source destination)
    get_filename_component(name ${source} NAME)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(
        OUTPUT ${compressed}
        COMMAND ${GZIP} -9 --no-name --stdout ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${compressed}
        DEPENDS ${source}
        COMMENT "Compressing ${source}")
    install(FILES ${compressed} DESTINATION ${destination})
    set(compressed_files ${compressed_files} ${compressed} PARENT_SCOPE)
endfunction()
orvane_install_compressed(orvane.1 ${CMAKE_INSTALL_MANDIR}/man1)
# The version holds no Debian revision, so the package is native and its changelog is
# changelog.gz, not changelog.Debian.gz.
orvane_install_compressed(debian/changelog ${CMAKE_INSTALL_DATADIR}/doc/orvane)
install(FILES debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane)

# Everything made here, for an install or a package to take.
add_custom_target(package_files ALL DEPENDS ${rendered_icons} ${compressed_files})

# cpack -G DEB in the build directory makes a Debian package of the same layout.
# Debian wraps the description at 80 columns: one line each here.
set(CPACK_PACKAGE_DESCRIPTION [[
Orvane shows two pictures side by side and, when Combine is pressed, averages
their red, green and blue point by point into a third picture, which grows on
screen column by column while the window stays live.
.
It is written for learning: its source shows how colours are split into
channels, averaged with halves rounded to even, and put together again, and
how a long task keeps a window responsive.]])
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://orvane.org/)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries it links are found by dpkg-shlibdeps; Qt's platform plugins, which it loads
# at run time, and the stand-in face are named here. qt6-qpa-plugins holds the X11 plugin; the
# Wayland one comes apart, and without it Qt on a Wayland desktop falls back to XWayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, qt6-wayland")
