#!/usr/bin/env bash
# Installs what is missing, builds and starts the client on the embedded
# database (created and set up on first run in the user's data folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" ruvo
exec "$root/build/bin/ruvo" "$@"
