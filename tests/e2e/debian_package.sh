#!/usr/bin/env bash
# The Debian package made from the built tree (cpack reuses its programs):
# lintian finds neither error nor warning, the desktop entry and the AppStream
# file validate, the manual pages know every option of --help, and the
# programs run from the unpacked package as from an install in /usr.
set -euo pipefail

: "${BUILD_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

version=$("$BUILD_DIR/sorvane-batch" --version | cut -d' ' -f2)
[ "$(basename "$deb")" = "sorvane-request_${version}_$(dpkg --print-architecture).deb" ] \
  || fail "package file name $(basename "$deb")"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = sorvane-request ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the programs say $version"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no maintainer or description"
for dependency in ffmpeg fonts-ipafont-gothic libqt6widgets6 libqt6core6 libc6; do
  field Depends | tr ',' '\n' | grep -q "^ *$dependency\\b" || fail "Depends lacks $dependency: $(field Depends)"
done

mkdir "$work/tmp"
# lintian leaves its own scratch files behind: they go with the work folder.
TMPDIR="$work/tmp" lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 \
  || fail "lintian: $(cat "$work/lintian")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/sorvane-request usr/bin/sorvane-batch \
    usr/share/sorvane-request/profile.txt usr/share/sorvane-request/Readme.txt usr/share/sorvane-request/Readme_en.txt \
    usr/share/doc/sorvane-request/copyright usr/share/doc/sorvane-request/changelog.gz \
    usr/share/man/man1/sorvane-request.1.gz usr/share/man/man1/sorvane-batch.1.gz \
    usr/share/icons/hicolor/scalable/apps/sorvane-request.svg \
    usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/sorvane-request.png; do
  [ -s "$root/$file" ] || fail "the package lacks $file"
done

desktop="$root/usr/share/applications/sorvane-request.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for type in 'audio/\*' video/mp4 video/x-matroska; do
  grep -q "^MimeType=\\(.*;\\)\\?$type;" "$desktop" || fail "the desktop entry does not open $type"
done
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" >"$work/appstream" 2>&1 || fail "appstreamcli: $(cat "$work/appstream")"
for summary in '<summary>' '<summary xml:lang="ja">'; do
  grep -qF "$summary" "${metainfo[@]}" || fail "the AppStream file lacks $summary"
done
grep -q '<screenshot type="default">' "${metainfo[@]}" || fail "the AppStream file names no screenshot"

# Each manual page has its program's usage as the synopsis and names every
# option that --help lists.
squeeze() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
for program in sorvane-request sorvane-batch; do
  env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --help >"$work/help" || fail "$program --help"
  LC_ALL=C MANWIDTH=200 man --nh --nj -l "$root/usr/share/man/man1/$program.1.gz" >"$work/page" 2>/dev/null
  usage=$(sed -n '1,/^$/p' "$work/help" | sed 's/^Usage://' | squeeze)
  synopsis=$(sed -n '/^SYNOPSIS$/,/^[A-Z]/{/^[A-Z]/!p}' "$work/page" | squeeze)
  [ "$synopsis" = "$usage" ] || fail "$program(1) synopsis \"$synopsis\", --help says \"$usage\""
  grep -qF "$program $version" "$work/page" || fail "$program(1) is not for version $version"
  for option in $(grep -oE -- '--[a-z][a-z-]*' "$work/help" | sort -u); do
    grep -qF -- "$option" "$work/page" || fail "$program(1) lacks $option, which --help lists"
  done
done

# Run from the unpacked tree as from /usr: the shipped presets are found in
# the data folder, and a dry run leaves the user's folders alone.
home="$work/home"
mkdir -p "$home" "$work/music"
: >"$work/music/a.wav"
run() { env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" "$@"; }
[ "$(run "$root/usr/bin/sorvane-batch" --version)" = "sorvane-batch $version" ] || fail "sorvane-batch --version"
[ "$(run "$root/usr/bin/sorvane-request" --version)" = "sorvane-request $version" ] || fail "sorvane-request --version"
preset=$(head -n 1 "$root/usr/share/sorvane-request/profile.txt" | cut -d, -f1)
run "$root/usr/bin/sorvane-batch" --dry-run --preset "$preset" "$work/music" >"$work/dry-run" 2>&1 \
  || fail "dry run with the shipped preset $preset: $(cat "$work/dry-run")"
grep -qF "ffmpeg -i \"$work/music/a.wav\"" "$work/dry-run" && grep -q -- '-acodec libmp3lame' "$work/dry-run" \
  || fail "the dry run did not apply $preset: $(cat "$work/dry-run")"
[ ! -e "$home/.config" ] || fail "the dry run created $(find "$home/.config")"
echo "debian package: lintian clean, metadata valid, manual pages complete, runs unpacked"
