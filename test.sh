#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   ./test.sh            the default (RelWithDebInfo) build
#   ./test.sh asan|tsan  the sanitizer builds
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
preset="${1:-default}"
cd "$root"
scripts/install-deps.sh
scripts/build.sh "$preset"
ctest --preset "$preset"
