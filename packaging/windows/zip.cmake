# Packs the folder that CPack has laid out and stripped (cpack -G External, windows.cmake) into
# orvane-windows.zip with Info-ZIP's zip, so that one commit makes the same zip whoever packs
# it, wherever and whenever. CPack's own ZIP generator would record the packer's user and group
# ids in each entry, date the entries in the packer's time zone, and list them in the order in
# which the file system returns a directory's names, which differs from one file system to
# another. Here the entries are the files alone, in the order of their paths (file(GLOB) sorts
# them), each dated SOURCE_DATE_EPOCH as a DOS date in UTC, and with no extra fields (-X), which
# would carry the ids; the directories come from the paths, with no modes of their own.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${CPACK_TOPLEVEL_DIRECTORY} ${CPACK_TEMPORARY_DIRECTORY}/*)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(
        COMMAND touch --no-create --date=@$ENV{SOURCE_DATE_EPOCH} ${files}
        WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}
        COMMAND_ERROR_IS_FATAL ANY)
endif()
string(JOIN "\n" names ${files})
file(WRITE ${CPACK_TOPLEVEL_DIRECTORY}/files-to-zip "${names}\n")
set(zip ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
file(REMOVE ${zip})
# zip takes the local time of a file for its DOS date, as the format asks.
set(ENV{TZ} UTC)
execute_process(
    COMMAND ${CPACK_ORVANE_ZIP} -X -9 --quiet ${zip} -@
    INPUT_FILE ${CPACK_TOPLEVEL_DIRECTORY}/files-to-zip
    WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}
    COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})
