#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   ./test.sh            the default (RelWithDebInfo) build
#   ./test.sh asan|tsan  the sanitizer builds
#   ./test.sh flightgear the end-to-end run against a real FlightGear (installs
#                        Debian's flightgear, about 2.6 GB, when it is missing)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
preset="${1:-default}"
cd "$root"
if [[ "$preset" == flightgear ]]; then
    scripts/install-deps.sh
    scripts/build.sh default
    exec tests/system/flightgear-e2e.sh "$root/build/default/bin"
fi
scripts/install-deps.sh
scripts/build.sh "$preset"
ctest --preset "$preset"
