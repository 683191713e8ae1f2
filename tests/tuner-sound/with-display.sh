#!/usr/bin/env bash
# Runs the command on the current display, or on a private X server when there
# is none, with a window manager as on a desktop.
exec bash "$(dirname "$0")/../support/desktop.sh" run -- "$@"
