#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a temporary
# root, and runs the installed program there, headless, on the unattended
# job, with a bare environment: it must find its panel file, drivers and bench
# by itself, keep its state in the user's XDG state folder and write the
# protocol.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tarvo-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack did not build the package"; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one .deb in $work/out"
dpkg-deb -x "${debs[0]}" "$work/root"

for file in usr/bin/p_tarvo \
            usr/lib/tarvo/libtarvo_visa.so usr/lib/tarvo/libtarvo_sim.so usr/lib/tarvo/libtarvo_sim_visa.so \
            usr/lib/tarvo/libtarvodrv.so usr/lib/tarvo/libtarvo_math.so \
            usr/lib/tarvo/hpe1412_32.so usr/lib/tarvo/hp3458a.so usr/lib/tarvo/voltra.so \
            usr/lib/tarvo/voltrix.so usr/lib/tarvo/mvoltrix_32.so usr/lib/tarvo/korbus_32.so \
            usr/share/tarvo/p_tarvo.uir usr/share/tarvo/tarvopoints.ini usr/share/tarvo/unattended.script \
            usr/share/tarvo/benches/default.yaml \
            usr/share/applications/p_tarvo.desktop usr/share/icons/hicolor/scalable/apps/p_tarvo.svg \
            usr/share/man/man1/p_tarvo.1.gz usr/share/doc/tarvo-panel/copyright; do
  [[ -e "$work/root/$file" ]] || fail "the package lacks /$file"
done
for elf in "$work/root/usr/bin/p_tarvo" "$work"/root/usr/lib/tarvo/*.so; do
  ! readelf -d "$elf" | grep -q "$build" || fail "$(basename "$elf") still looks into the build tree"
done
dpkg-deb -f "${debs[0]}" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt"

mkdir -p "$work/run" "$work/home"
cp "$work/root/usr/share/tarvo/tarvopoints.ini" "$work/run/"
cd "$work/run"
sanitizers=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  [[ -n "${!name:-}" ]] && sanitizers+=("$name=${!name}")
done
status=0
env -i PATH=/usr/bin:/bin HOME="$work/home" QT_QPA_PLATFORM=offscreen "${sanitizers[@]}" \
  "$work/root/usr/bin/p_tarvo" --script "$work/root/usr/share/tarvo/unattended.script" --virtual-clock \
  >"$work/out.txt" 2>"$work/err.txt" || status=$?
[[ $status -eq 0 ]] || { cat "$work/out.txt" "$work/err.txt"; fail "the installed program ended with status $status"; }
[[ ! -s "$work/err.txt" ]] || { cat "$work/err.txt"; fail "the installed program wrote to stderr"; }
[[ -f tarvo.log ]] || fail "no protocol file"
protocol=$(iconv -f CP1251 -t UTF-8 tarvo.log)
grep -q "Поверка напряжения завершена, неисправностей не обнаружено." <<<"$protocol" || fail "no voltage verdict"
grep -q "Поверка тока завершена, неисправностей не обнаружено." <<<"$protocol" || fail "no current verdict"
[[ -f "$work/home/.local/state/tarvo/tarvo-vxi0-8.eeprom" ]] || fail "no EEPROM state in the user's state folder"
echo "package $(basename "${debs[0]}"): installed program ran the unattended job"
