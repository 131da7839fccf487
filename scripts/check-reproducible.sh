#!/usr/bin/env bash
# The full proof that the Debian packages are reproducible: builds the Release tree in build/ (as
# scripts/test.sh does), then runs the package test with --rebuild, which also builds the packaged
# programs a second time from a copy of the sources in another folder, from scratch and without a
# compiler cache, and compares the packages byte for byte. It takes about as long as a build, so
# the test suite leaves it out; run it when the build, the compiler flags or the packaging change.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
# The Debian version the packages are named by, as the top-level CMakeLists.txt sets it.
version=$(sed -n 's/^project(Quorrix VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
release=$(sed -n 's/^set(QUORRIX_DEBIAN_RELEASE \([0-9]*\))$/\1/p' CMakeLists.txt)
# By its whole path: the completion checks find their helpers beside it from another folder.
exec bash "$PWD/tests/package/check_package.sh" --rebuild "$PWD" "$PWD/build" "$version-$release"
