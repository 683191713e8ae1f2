#!/usr/bin/env bash
# Runs the command on the current display, or on a private X server when there is none.
if [[ -n "${DISPLAY-}" ]]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1100x24" "$@"
