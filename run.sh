#!/usr/bin/env bash
# Installs what is missing, builds and starts Kestrova Panel Manager.
# Arguments are passed on to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh default
# The window when there is a display, the headless program otherwise.
exec "$root/build/default/bin/kestrova" "$@"
