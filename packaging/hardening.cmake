# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on:
# stack protector, fortified C library calls, format checks, read-only relocations bound at
# load time, and (by the compiler's default) position-independent executables. They go into
# every build for Linux but Debug: fortification needs the optimiser, and the Debug build runs
# under the sanitizers, which check more than it does. Of the rest, the build type alone
# chooses optimisation and debug information (-O, -g), and packaging/reproducible.cmake maps
# the source paths.
#
# They are flags for ELF programs on Linux; MinGW's linker rejects the relocation ones
# (-z relro, -z now), and marks Windows programs for address space randomisation and data
# execution prevention by default.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^-(O|g|ffile-prefix-map=)")
        if(kind STREQUAL LDFLAGS)
            add_link_options("$<$<NOT:$<CONFIG:Debug>>:${flags}>")
        else()
            add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${flags}>")
        endif()
    endforeach()
endif()
