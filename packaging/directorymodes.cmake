# Run by cpack once it has laid a package out, before it packs it (CPACK_PRE_BUILD_SCRIPTS,
# reproducible.cmake): every directory there is open to everyone to read, as a distribution's
# are, whatever the packer's umask. CMake makes the directories of an installation with the
# modes that the umask leaves, CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS notwithstanding
# (CMake 3.25), and a package would keep them: under a umask of 077, /usr/lib/orvane of the
# .deb was open to root alone.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_DIRECTORY}
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
