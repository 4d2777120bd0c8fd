# Runs at install time (see app/CMakeLists.txt), when the prefix is known:
# `cmake --install --prefix` and CPack choose it only then. Installs the
# systemd user unit where systemd reads user units, /usr/lib/systemd/user
# for the /usr prefix and <prefix>/share/systemd/user for any other
# (/usr/local/share, ~/.local/share), starting the program as installed.
#   DORSEL_UNIT_TEMPLATE  the unit, with @DORSEL_BINARY@ for the program
#   DORSEL_BINDIR         the program's folder, relative to the prefix
#   DORSEL_UNIT_WORK_DIR  a folder of the build tree for the unit as made
cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
if(prefix STREQUAL "/usr")
    set(unitDir "${prefix}/lib/systemd/user")
else()
    set(unitDir "${prefix}/share/systemd/user")
endif()
cmake_path(ABSOLUTE_PATH DORSEL_BINDIR BASE_DIRECTORY "${prefix}" NORMALIZE OUTPUT_VARIABLE binDir)
set(DORSEL_BINARY "${binDir}/DorselDiagnosisTool")

# One unit a destination: installs into several prefixes may run at once.
get_filename_component(unitName "${DORSEL_UNIT_TEMPLATE}" NAME_WLE)
string(MD5 destination "$ENV{DESTDIR}|${unitDir}")
set(unit "${DORSEL_UNIT_WORK_DIR}/${destination}/${unitName}")
configure_file("${DORSEL_UNIT_TEMPLATE}" "${unit}" @ONLY)
file(INSTALL DESTINATION "${unitDir}" TYPE FILE FILES "${unit}")
