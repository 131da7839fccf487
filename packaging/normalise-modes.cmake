# Run by cpack on each package's staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS): every
# folder gets 0755, every file with an execute bit 0755 and every other file 0644, as Debian's own
# packaging tools (dh_fixperms) give them. Without it the folders that the install creates follow
# the umask of whoever builds: 0700 under umask 077, so that the installed programs open for root
# alone, and 0775 under umask 002, a package that differs from one built under 022.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
    message(FATAL_ERROR "normalise-modes: no staging folder '${CPACK_TEMPORARY_DIRECTORY}'")
endif()
foreach(kind_and_mode "-type;d;0755" "-type;f;-perm;-u+x;0755" "-type;f;!;-perm;-u+x;0644")
    list(POP_BACK kind_and_mode mode)
    execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" ${kind_and_mode} -exec chmod ${mode} {} +
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
