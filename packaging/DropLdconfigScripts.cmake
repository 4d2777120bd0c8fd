# Runs after CPack has built the packages (CPACK_POST_BUILD_SCRIPTS), with
# their files in CPACK_PACKAGE_FILES. CPack gives a package with a library
# under /usr/lib a postinst and a postrm that only call ldconfig; the
# package's ldconfig trigger makes them needless, so they go, and the
# package is built again from the same files.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    set(dropped FALSE)
    foreach(script postinst postrm)
        set(path ${tree}/DEBIAN/${script})
        if(NOT EXISTS ${path})
            continue()
        endif()
        file(STRINGS ${path} lines)
        list(FILTER lines EXCLUDE REGEX "^#!|^[ \t]*$|^[ \t]*set -e$|^[ \t]*ldconfig$|^[ \t]*if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then$|^[ \t]*fi$")
        if(lines STREQUAL "")
            file(REMOVE ${path})
            set(dropped TRUE)
        endif()
    endforeach()
    if(dropped)
        execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${package}
                        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
        message(STATUS "Dropped the ldconfig scripts of ${package}")
    endif()
    file(REMOVE_RECURSE ${tree})
endforeach()
