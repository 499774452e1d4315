# Shared by scripts/run, scripts/test and scripts/package: the one list of
# system packages the project needs, their installation, and the build.
# shellcheck shell=bash

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libgl-dev libgtest-dev libtag1-dev libebur128-dev qt6-translations-l10n
  ffmpeg
  fonts-ipafont-gothic
  xvfb xauth xdotool bsdutils dbus-daemon dbus-bin dbus-x11
  help2man librsvg2-bin file lintian desktop-file-utils appstream
  parallel rsync python3 openssh-client openssh-server
)

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

missing_packages() {
  local package
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' \
      || echo "$package"
  done
}

install_missing_packages() {
  local missing
  mapfile -t missing < <(missing_packages)
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "These packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root: run this again as root (su -), or install sudo" >&2
      echo "(as root: apt-get install sudo; adduser $(id -un) sudo; then log in again)." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build DIR TYPE [TARGET...]: configure and build into DIR (every target when none is named).
build() {
  local dir="$1" type="$2"
  shift 2
  local targets=()
  [ "$#" -gt 0 ] && targets=(--target "$@")
  cmake -S "$ROOT_DIR" -B "$dir" -DCMAKE_BUILD_TYPE="$type" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
}
