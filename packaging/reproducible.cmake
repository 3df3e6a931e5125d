# One commit builds into the same program and the same packages, byte for byte, whatever the
# directories are called, whenever it is built, and whatever the builder's time zone and umask,
# as Debian's reproducible builds ask. (What cpack itself takes from the builder is docs/packaging.md's
# to say: the user and group ids, and the umask, in the headers of the .deb's own archive.)
#
# The time that stands for "now" wherever a package records one is SOURCE_DATE_EPOCH: the
# environment's where it sets one, otherwise the time of the last commit, read when the build
# is configured. cpack dates the entries of the .deb with it, windows/zip.cmake those of the
# Windows zip, and cpack passes it on to the installation that it packs, whose strip writes it
# into the header of each Windows program and DLL that it strips. rcc would record the time of
# the build itself, the modification time of each icon that the build renders, and records none
# (app/CMakeLists.txt).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ORVANE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(
            COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
            OUTPUT_VARIABLE ORVANE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
endif()
if(NOT ORVANE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(WARNING "Neither SOURCE_DATE_EPOCH nor a git history gives the time of the sources: "
                    "the packages will hold the time of the build.")
    unset(ORVANE_SOURCE_DATE_EPOCH)
endif()

# What the packer's umask would set, the modes of the package's directories, is set alike for
# everyone (directorymodes.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/directorymodes.cmake)

if(DEFINED ORVANE_SOURCE_DATE_EPOCH)
    set(reproducible_package_options ${CMAKE_BINARY_DIR}/ReproduciblePackage.cmake)
    file(CONFIGURE OUTPUT ${reproducible_package_options}
         CONTENT "set(ENV{SOURCE_DATE_EPOCH} @ORVANE_SOURCE_DATE_EPOCH@)\n" @ONLY)
    set(CPACK_PROJECT_CONFIG_FILE ${reproducible_package_options})
endif()

# The names of the source and build directories stay out of the binaries: the debug
# information, and with it the build ID, would hold them. The sources are "./", the generated
# files "build/"; a debugger started in the source directory finds them there. Debug builds,
# which are never packaged, keep the whole paths. GCC tries the last map first, so the build
# directory's, which may lie inside the source directory, comes last.
add_compile_options(
    "$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
    "$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
