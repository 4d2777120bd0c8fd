# Sourced by every script that configures a build, so that they all agree:
# a new build tree uses Ninja, which scripts/install-deps.sh installs; a
# tree made before keeps the generator it was made with. Set
# CMAKE_GENERATOR to choose another.
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"
