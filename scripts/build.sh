#!/usr/bin/env bash
# Configures and builds one CMake preset (default: "default").
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-default}"
cd "$root"
# Configuring again is cheap and picks up folders added since the last run.
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
