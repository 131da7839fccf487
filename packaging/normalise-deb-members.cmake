# Run by cpack on each finished package (CPACK_POST_BUILD_SCRIPTS): gives the three members of the
# .deb's outer ar archive (debian-binary, control.tar.gz, data.tar.gz) the mode 0644 that dpkg-deb
# gives them. cpack takes their modes from the files it wrote, which follow the umask (0600 under
# umask 077, 0664 under 002), so that the same tree packed by two people would differ. The mode is a
# fixed-width field of each member's header, patched in place.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    file(SIZE "${package}" total)
    file(READ "${package}" magic LIMIT 8)
    if(NOT magic STREQUAL "!<arch>\n")
        message(FATAL_ERROR "normalise-deb-members: ${package} is not an ar archive")
    endif()
    # Each member: a 60-byte header (name 16, date 12, owner 6, group 6, mode 8, size 10, end 2)
    # and its bytes, padded to an even length.
    set(header 8)
    while(header LESS total)
        math(EXPR size_at "${header} + 48")
        file(READ "${package}" size LIMIT 10 OFFSET ${size_at})
        string(STRIP "${size}" size)
        if(NOT size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "normalise-deb-members: ${package}: no member size at byte ${size_at}")
        endif()
        math(EXPR mode_at "${header} + 40")
        execute_process(COMMAND sh -c "printf '%-8s' 100644 | dd of=\"$1\" bs=1 seek=\"$2\" conv=notrunc status=none"
            sh "${package}" ${mode_at} COMMAND_ERROR_IS_FATAL ANY)
        math(EXPR header "${header} + 60 + ${size} + ${size} % 2")
    endwhile()
endforeach()
