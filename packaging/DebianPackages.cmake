# Debian packages, built by CPack (scripts/package.sh builds them with
# Debian's build flags and checks them with lintian):
#   dorsel-diagnosis-tool   the program (component Program)
#   libteskbase1            TeskBase, named after its soname (component TeskBase)
#   libteskbase-dev         TeskBase's headers and CMake package files (component TeskBaseDev)
# The version is the project's. Each package carries the copyright and the
# changelog in its documentation folder.
set(DORSEL_PACKAGES dorsel-diagnosis-tool libteskbase${PROJECT_VERSION_MAJOR} libteskbase-dev)
set(DORSEL_PACKAGE_COMPONENTS Program TeskBase TeskBaseDev)

add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
    COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
    VERBATIM)
add_custom_target(DorselChangelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
foreach(package component IN ZIP_LISTS DORSEL_PACKAGES DORSEL_PACKAGE_COMPONENTS)
    set(excluded)
    if(component STREQUAL "TeskBaseDev")
        set(excluded EXCLUDE_FROM_ALL)
    endif()
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
        COMPONENT ${component} ${excluded})
endforeach()

set(CPACK_PACKAGE_NAME dorsel-diagnosis-tool)
set(CPACK_PACKAGE_VENDOR "Dorsel")
set(CPACK_PACKAGE_CONTACT "Dorsel developers <dev@dorsel.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${DORSEL_PACKAGE_COMPONENTS})
# The install rules see /usr as their prefix (the user unit's folder and
# its program path are chosen from it), the staging folder as DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links (Qt, libnl, prometheus-cpp's core for the
# metrics endpoint) become its dependencies through dpkg-shlibdeps;
# scripts/package.sh checks that prometheus-cpp's is among them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program's dependency on TeskBase is the component dependency below;
# dpkg-shlibdeps only needs to find the library, in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/base)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_COMPONENT_PROGRAM_DEPENDS TeskBase)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME dorsel-diagnosis-tool)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION [[
WiFi Test Tool: diagnoses the network path between two machines
The same program runs on both machines. On one of them you type the
other's IPv4 address and press Start, and it checks, in order, UPnP
multicast discovery in both directions (SSDP M-SEARCH and NOTIFY),
whether the peer's TCP test ports and UDP echo port can be reached, and
how much bandwidth the link carries, in a 40-second rate-controlled UDP
measurement. Every instance also serves these tests to its peer.

Without a display, --serve answers a peer's checks (a systemd user unit
runs it) and --check runs a whole check from a terminal, with a report as
text or JSON. With --metrics, --serve is also a Prometheus exporter: its
own counters, and checks of other machines that Prometheus schedules.]])

set(CPACK_DEBIAN_TESKBASE_PACKAGE_NAME libteskbase${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_TESKBASE_PACKAGE_SECTION libs)
# The loader's cache follows the library through dpkg's trigger.
set(CPACK_DEBIAN_TESKBASE_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/triggers)
set(CPACK_DEBIAN_TESKBASE_DESCRIPTION [[
TeskBase library of the WiFi Test Tool
TeskBase is the base library of the WiFi Test Tool (DorselDiagnosisTool):
a process-wide log system with dated, serially numbered log files, log
diagnose control, a small question-and-answer value model, a free-space
query and a named inter-process lock.

This package holds the shared library.]])

set(CPACK_COMPONENT_TESKBASEDEV_DEPENDS TeskBase)
set(CPACK_DEBIAN_TESKBASEDEV_PACKAGE_NAME libteskbase-dev)
set(CPACK_DEBIAN_TESKBASEDEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TESKBASEDEV_PACKAGE_DEPENDS qt6-base-dev)
set(CPACK_DEBIAN_TESKBASEDEV_DESCRIPTION [[
TeskBase library of the WiFi Test Tool (development files)
TeskBase is the base library of the WiFi Test Tool (DorselDiagnosisTool):
a process-wide log system with dated, serially numbered log files, log
diagnose control, a small question-and-answer value model, a free-space
query and a named inter-process lock.

This package holds the headers and the CMake package files:
find_package(TeskBase) and link TeskBase::TeskBase.]])

# CPack calls ldconfig from postinst and postrm of every package with a
# library under /usr/lib; the trigger above does that job instead.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DropLdconfigScripts.cmake)
include(CPack)
