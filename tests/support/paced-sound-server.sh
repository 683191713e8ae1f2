#!/usr/bin/env bash
# A private, clock-paced sound server for tests.
#
# Source this file, then call paced_sound_server_start. It starts a PulseAudio
# daemon of its own (no system configuration, no autospawn) with two null
# sinks, both paced by the wall clock like real hardware:
#   - "cantrel_output": the default sink; what programs play ends up here and
#     paced_sound_server_record_output captures it from its monitor;
#   - "cantrel_input": paced_sound_server_play_into_input plays a file into it,
#     and its monitor "cantrel_input.monitor" is the default source, so
#     programs that record from the default input hear that file.
# XDG_RUNTIME_DIR and HOME point into a temporary folder for as long as the
# server runs, so nothing touches the user's own server or settings.
# paced_sound_server_stop ends everything it started and removes the folder.
#
# An idle null sink renders two seconds ahead at a time, and the first stream
# that attaches waits out the rest of that block: playback would stall for up
# to 2 s at every start. So each sink gets a silent low-latency stream for as
# long as the server runs, and start returns once both sinks run with small
# blocks.
#
# Run as a program it wraps a command:
#   paced-sound-server.sh run -- COMMAND [ARGS...]
# starts the server, runs the command with the server's environment, stops the
# server and exits with the command's status.

PACED_OUTPUT_SINK=cantrel_output
PACED_INPUT_SINK=cantrel_input
PACED_SOUND_DIR=""
PACED_SERVER_PID=""
PACED_RECORDER_PID=""
PACED_KEEPALIVE_PIDS=()
PACED_SAVED_HOME=""
PACED_SAVED_XDG_RUNTIME_DIR=""

# Polls a command until it succeeds or the time limit (in seconds) runs out.
paced_wait_for() {
    local limit=$1; shift
    local deadline=$(( $(date +%s%N) + limit * 1000000000 ))
    until "$@" >/dev/null 2>&1; do
        if (( $(date +%s%N) >= deadline )); then
            return 1
        fi
        sleep 0.05
    done
}

paced_sound_server_start() {
    for tool in pulseaudio pactl parecord pacat; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "paced sound server: '$tool' is missing" >&2
            return 1
        fi
    done

    PACED_SOUND_DIR=$(mktemp -d "${TMPDIR:-/tmp}/paced-sound.XXXXXX") || return 1
    PACED_SAVED_HOME=$HOME
    PACED_SAVED_XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR-}
    mkdir -p "$PACED_SOUND_DIR/home/.config/pulse" "$PACED_SOUND_DIR/runtime"
    chmod 700 "$PACED_SOUND_DIR/runtime"
    export HOME="$PACED_SOUND_DIR/home"
    export XDG_RUNTIME_DIR="$PACED_SOUND_DIR/runtime"
    export XDG_CONFIG_HOME="$HOME/.config"
    unset PULSE_SERVER PULSE_SINK PULSE_SOURCE

    # Clients must never spawn a server of their own when ours is gone.
    echo "autospawn = no" > "$HOME/.config/pulse/client.conf"

    cat > "$PACED_SOUND_DIR/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=$PACED_OUTPUT_SINK rate=48000 channels=2 sink_properties=device.description=Cantrel_Test_Output
load-module module-null-sink sink_name=$PACED_INPUT_SINK rate=48000 channels=2 sink_properties=device.description=Cantrel_Test_Input
set-default-sink $PACED_OUTPUT_SINK
set-default-source $PACED_INPUT_SINK.monitor
PA

    paced_sound_server_launch || return 1
    export PACED_OUTPUT_SINK PACED_INPUT_SINK PACED_SOUND_DIR
}

# Starts the daemon in the prepared folder and waits until its sinks run small blocks.
paced_sound_server_launch() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --disable-shm=no --realtime=yes --high-priority=yes --log-target=stderr \
        --log-level=error -F "$PACED_SOUND_DIR/server.pa" \
        2>"$PACED_SOUND_DIR/server.log" &
    PACED_SERVER_PID=$!

    if ! paced_wait_for 20 paced_sound_server_ready; then
        echo "paced sound server: did not come up" >&2
        cat "$PACED_SOUND_DIR/server.log" >&2
        paced_sound_server_stop
        return 1
    fi

    local sink
    for sink in "$PACED_OUTPUT_SINK" "$PACED_INPUT_SINK"; do
        pacat --playback --raw --device="$sink" --latency-msec=10 /dev/zero >/dev/null 2>&1 &
        PACED_KEEPALIVE_PIDS+=($!)
    done

    if ! paced_wait_for 20 paced_sinks_running_small_blocks; then
        echo "paced sound server: sinks did not settle" >&2
        paced_sound_server_stop
        return 1
    fi
}

# Ends the daemon (and the streams this helper keeps on it) as a crash or a
# restart would, keeping its folders, so that paced_sound_server_restart
# brings the same server back at the same address.
paced_sound_server_kill_daemon() {
    paced_end_daemon_and_streams KILL
    # A killed daemon leaves its socket and lock behind, as after a crash.
    paced_wait_for 10 bash -c '! pactl info'
}

# Starts the daemon again after paced_sound_server_kill_daemon.
paced_sound_server_restart() {
    paced_sound_server_launch
}

# True once every sink's reported latency (how far it has rendered ahead) is
# below 100 ms, i.e. the idle two-second block has been played out.
paced_sinks_running_small_blocks() {
    local latencies
    latencies=$(pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p')
    [[ $(wc -l <<<"$latencies") -eq 2 ]] || return 1
    local value
    for value in $latencies; do
        (( value < 100000 )) || return 1
    done
}

paced_sound_server_ready() {
    kill -0 "$PACED_SERVER_PID" 2>/dev/null || return 1
    pactl list short sinks 2>/dev/null | grep -q "$PACED_INPUT_SINK"
}

# Records the output sink's monitor into a WAV file until
# paced_sound_server_stop_recording (or paced_sound_server_stop).
paced_sound_server_record_output() {
    local file=$1
    parecord --device="$PACED_OUTPUT_SINK.monitor" --file-format=wav \
        --format=s16le --rate=48000 --channels=2 --latency-msec=20 "$file" &
    PACED_RECORDER_PID=$!
    # The recorder is ready once the server lists its stream.
    paced_wait_for 10 paced_recorder_connected
}

paced_recorder_connected() {
    pactl list short source-outputs 2>/dev/null | grep -q .
}

paced_sound_server_stop_recording() {
    if [[ -n "$PACED_RECORDER_PID" ]]; then
        kill -INT "$PACED_RECORDER_PID" 2>/dev/null
        wait "$PACED_RECORDER_PID" 2>/dev/null
        PACED_RECORDER_PID=""
    fi
}

# Plays a sound file into the input sink (in real time); returns when done.
# Extra arguments go to paplay (e.g. --volume).
paced_sound_server_play_into_input() {
    local file=$1; shift
    paplay --device="$PACED_INPUT_SINK" "$@" "$file"
}

# Starts playing a file into the input in the background; its pid is echoed.
paced_sound_server_play_into_input_background() {
    local file=$1; shift
    paplay --device="$PACED_INPUT_SINK" "$@" "$file" >/dev/null 2>&1 &
    echo $!
}

# Ends the recording, the streams this helper keeps and the daemon, which
# gets the signal given (TERM to stop it, KILL to end it as a crash would).
paced_end_daemon_and_streams() {
    local signal=$1 pid
    paced_sound_server_stop_recording
    for pid in "${PACED_KEEPALIVE_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    PACED_KEEPALIVE_PIDS=()
    if [[ -n "$PACED_SERVER_PID" ]]; then
        kill -"$signal" "$PACED_SERVER_PID" 2>/dev/null
        wait "$PACED_SERVER_PID" 2>/dev/null
        PACED_SERVER_PID=""
    fi
}

paced_sound_server_stop() {
    paced_end_daemon_and_streams TERM
    if [[ -n "$PACED_SAVED_HOME" ]]; then
        export HOME="$PACED_SAVED_HOME"
        PACED_SAVED_HOME=""
    fi
    if [[ -n "$PACED_SAVED_XDG_RUNTIME_DIR" ]]; then
        export XDG_RUNTIME_DIR="$PACED_SAVED_XDG_RUNTIME_DIR"
    else
        unset XDG_RUNTIME_DIR
    fi
    unset XDG_CONFIG_HOME
    if [[ -n "$PACED_SOUND_DIR" && -d "$PACED_SOUND_DIR" ]]; then
        rm -rf "$PACED_SOUND_DIR"
    fi
    PACED_SOUND_DIR=""
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    if [[ "${1-}" != run || "${2-}" != -- || $# -lt 3 ]]; then
        echo "usage: $0 run -- COMMAND [ARGS...]" >&2
        exit 2
    fi
    shift 2
    paced_sound_server_start || exit 1
    trap paced_sound_server_stop EXIT
    "$@"
    exit $?
fi
