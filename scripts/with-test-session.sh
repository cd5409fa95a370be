#!/usr/bin/env bash
# Runs a command inside what the tests need: for now nothing but the command.
set -euo pipefail
exec "$@"
