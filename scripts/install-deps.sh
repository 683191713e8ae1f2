#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Cantrel Player.
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ clang-14 libclang-rt-14-dev ccache pkg-config
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxcomposite-dev libxext-dev libflac-dev libvorbis-dev libogg-dev
    librubberband-dev libavformat-dev libavcodec-dev libavutil-dev
    libpulse-dev libglib2.0-dev libgtest-dev libgmock-dev
    # running: the sound server and its ALSA bridge
    pulseaudio pulseaudio-utils libasound2-plugins
    # tests and benchmarks
    python3 xvfb xauth xdotool imagemagick libxml2-utils ffmpeg sox rubberband-cli soundstretch aubio-tools
    # a window manager for the window tests (wmctrl maximises through it), and
    # real instrument sounds for the tuner tests
    openbox x11-utils wmctrl fluidsynth fluid-soundfont-gm musescore-general-soundfont-small csound-soundfont
    timgm6mb-soundfont timidity freepats
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run this as root: sudo is not installed." >&2; exit 1; }
    sudo="sudo"
fi
$sudo apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
