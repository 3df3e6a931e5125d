# What the Windows folder holds besides the program and its pictures (app/): the program's
# resources, the DLLs that it loads, and the zip of it all; included by packaging/CMakeLists.txt.

# The executable carries its icon as an .ico resource, which Explorer, the task bar and the
# window show: the window sizes in one file (icoutils' icotool), and the largest as PNG, as
# Windows keeps it; and its version information, for its Properties window.
find_program(ICOTOOL icotool REQUIRED)
set(ORVANE_WINDOWS_ICON ${ORVANE_ICON_DIRECTORY}/${ORVANE_APP_ID}.ico)
set(largest_icon ${ORVANE_ICON_DIRECTORY}/256x256/${ORVANE_APP_ID}.png)
add_custom_command(
    OUTPUT ${ORVANE_WINDOWS_ICON}
    COMMAND ${ICOTOOL} --create --output=${ORVANE_WINDOWS_ICON} ${window_icons} --raw=${largest_icon}
    DEPENDS ${window_icons} ${largest_icon}
    COMMENT "Making the Windows icon ${ORVANE_APP_ID}.ico")
add_custom_target(package_files ALL DEPENDS ${ORVANE_WINDOWS_ICON})
configure_file(windows/orvane.rc.in orvane.rc @ONLY)
set(ORVANE_WINDOWS_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/orvane.rc PARENT_SCOPE)
set(ORVANE_WINDOWS_ICON ${ORVANE_WINDOWS_ICON} PARENT_SCOPE)

# Beside the program: Qt's DLLs, and the plugins that Qt loads at run time from the program's
# directory, the platform plugin, without which no window shows, and the style of Windows' own
# controls.
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin DESTINATION platforms)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin DESTINATION styles)
# The compiler's run time, which Qt and the program link: the C++ library, GCC's support
# library and MinGW-w64's POSIX threads. The compiler knows where its own lie. Debian ships them
# with their symbols, nine tenths of the C++ library's size, which an installation that strips
# its files (the zip's) strips from them too.
foreach(runtime_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(
        COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_dll}
        OUTPUT_VARIABLE runtime_dll_path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE ${runtime_dll_path})
        message(FATAL_ERROR "The compiler does not know where ${runtime_dll} lies")
    endif()
    install(FILES ${runtime_dll_path} DESTINATION .)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(
                COMMAND ${CMAKE_STRIP} --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${runtime_dll}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endforeach()

# cpack -G ZIP in the build directory makes orvane-windows.zip of the folder orvane-windows/,
# ready to unpack and start anywhere on Windows.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME orvane-windows)
set(CPACK_STRIP_FILES ON)
