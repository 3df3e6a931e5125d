# What the Windows folder holds besides the program and its pictures (app/): the program's
# resources, the DLLs that it loads, and the zip of it all; included by packaging/CMakeLists.txt.

# The executable carries its icon as an .ico resource, which Explorer, the task bar and the
# window show: the window sizes in one file (icoutils' icotool), and the largest as PNG, as
# Windows keeps it; its application manifest (windows/orvane.manifest); and its version
# information, for its Properties window.
find_program(ICOTOOL icotool REQUIRED)
set(ORVANE_WINDOWS_ICON ${ORVANE_ICON_DIRECTORY}/${ORVANE_APP_ID}.ico)
set(largest_icon ${ORVANE_ICON_DIRECTORY}/256x256/${ORVANE_APP_ID}.png)
add_custom_command(
    OUTPUT ${ORVANE_WINDOWS_ICON}
    COMMAND ${ICOTOOL} --create --output=${ORVANE_WINDOWS_ICON} ${window_icons} --raw=${largest_icon}
    DEPENDS ${window_icons} ${largest_icon}
    COMMENT "Making the Windows icon ${ORVANE_APP_ID}.ico")
add_custom_target(package_files ALL DEPENDS ${ORVANE_WINDOWS_ICON})
set(ORVANE_WINDOWS_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/windows/orvane.manifest)
configure_file(windows/orvane.rc.in orvane.rc @ONLY)
set(ORVANE_WINDOWS_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/orvane.rc PARENT_SCOPE)
set(ORVANE_WINDOWS_RESOURCE_FILES ${ORVANE_WINDOWS_ICON} ${ORVANE_WINDOWS_MANIFEST} PARENT_SCOPE)

# At the folder's top, what a user reads first: what the program does, how to start it, where
# their own pictures go and what the message box means. With Windows' line ends, for any
# editor there.
install(FILES windows/README.txt DESTINATION .)

# Beside the program: Qt's DLLs, and the plugins that Qt loads at run time from the program's
# directory, the platform plugin, without which no window shows, and the styles of Windows' own
# controls (those of Windows 10 and 11, in one plugin).
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin DESTINATION platforms)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QModernWindowsStylePlugin DESTINATION styles)
# The compiler's run time, which Qt and the program link: the C++ library, GCC's support
# library and MinGW-w64's POSIX threads. The compiler knows where its own lie. Debian ships them
# with their symbols, nine tenths of the C++ library's size, which an installation that strips
# its files (the zip's) strips from them too.
# Each DLL's Debian package is noted for its copyright file, which goes with the licences below.
set(runtime_packages)
foreach(runtime_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(
        COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_dll}
        OUTPUT_VARIABLE runtime_dll_path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE ${runtime_dll_path})
        message(FATAL_ERROR "The compiler does not know where ${runtime_dll} lies")
    endif()
    install(FILES ${runtime_dll_path} DESTINATION .)
    file(REAL_PATH ${runtime_dll_path} runtime_dll_file)
    execute_process(
        COMMAND dpkg-query --search ${runtime_dll_file}
        OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE ":.*" "" runtime_package "${owner}")
    list(APPEND runtime_packages ${runtime_package})
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(
                COMMAND ${CMAKE_STRIP} --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${runtime_dll}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endforeach()

# The licences of everything that the folder carries, in licences/, each package's in a
# directory named after the package and its version, and licences/README.txt, which says which
# is which and carries the acknowledgements that the licences of libjpeg and FreeType ask of
# the documentation: Orvane's own; those of the Debian sources that scripts/windows built
# (ORVANE_WINDOWS_LICENCES); and those of the compiler's run time, its Debian packages'
# copyright files with the GNU GPL to which they refer.
set(ORVANE_WINDOWS_LICENCES "" CACHE PATH
    "The licences of the Debian sources that scripts/windows built for Windows, a directory for each")
if(NOT IS_DIRECTORY "${ORVANE_WINDOWS_LICENCES}")
    message(FATAL_ERROR "ORVANE_WINDOWS_LICENCES must give the licences of the libraries built for Windows, "
                        "as scripts/windows collects them")
endif()
# Every file there ends in .txt, so that Windows opens it with a double click.
install(FILES windows/licences.txt DESTINATION licences RENAME README.txt)
install(FILES debian/copyright DESTINATION licences/orvane_${PROJECT_VERSION} RENAME copyright.txt)
install(DIRECTORY ${ORVANE_WINDOWS_LICENCES}/ DESTINATION licences)
list(REMOVE_DUPLICATES runtime_packages)
foreach(package IN LISTS runtime_packages)
    execute_process(
        COMMAND dpkg-query --show --showformat=\${Version} ${package}
        OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    install(FILES /usr/share/doc/${package}/copyright DESTINATION licences/${package}_${version} RENAME copyright.txt)
endforeach()
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION licences/common-licenses RENAME GPL-3.txt)

# cpack in the build directory makes orvane-windows.zip of the folder orvane-windows/, ready to
# unpack and start anywhere on Windows: CPack lays the folder out and strips it (its External
# generator), and windows/zip.cmake packs it, the same bytes for the same files.
find_program(ZIP zip REQUIRED)
set(CPACK_ORVANE_ZIP ${ZIP})
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/windows/zip.cmake)
set(CPACK_PACKAGE_FILE_NAME orvane-windows)
set(CPACK_STRIP_FILES ON)
