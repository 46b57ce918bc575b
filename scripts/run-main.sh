#!/usr/bin/env bash
# Sets up, builds and runs the main job on a fresh root in build/main-root.
# Arguments are passed on to lumora-main (for example --override).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DLUMORA_BENCH=OFF > /dev/null
cmake --build "$top/build" --target lumora-main
exec "$top/build/tools/mainjob/lumora-main" --root "$top/build/main-root" "$@"
