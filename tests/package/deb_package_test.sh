#!/usr/bin/env bash
# Builds the two Debian packages from a finished build: tarvo-panel (the
# program) and tarvo-panel-sim (the simulated bench and the stand-in drivers),
# which the first recommends. Unpacks both into a temporary root, and runs the
# installed program there, headless, on the unattended job, with a bare
# environment: it must find its panel file, drivers and bench by itself, keep
# its state in the user's XDG state folder and write the protocol.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tarvo-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack did not build the package"; }
panel=("$work"/out/tarvo-panel_*.deb)
sim=("$work"/out/tarvo-panel-sim_*.deb)
[[ -f ${panel[0]} && -f ${sim[0]} ]] || fail "expected tarvo-panel and tarvo-panel-sim in $work/out: $(ls "$work/out")"
[[ $(ls "$work"/out/*.deb | wc -l) -eq 2 ]] || fail "expected two packages in $work/out"
libs=usr/lib/$(gcc -print-multiarch)/tarvo

# Which package holds what: a bench PC can have the program without the simulator.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||'; }
owned_by() {
  local deb=$1; shift
  for file in "$@"; do
    contents "$deb" | grep -qx "$file" || fail "$(basename "$deb") lacks /$file"
  done
}
owned_by "${panel[0]}" usr/bin/p_tarvo \
  $libs/libtarvo_platform.so $libs/libtarvo_visa.so $libs/libtarvo_ui.so $libs/libtarvo_ui_qt.so \
  $libs/libtarvodrv.so $libs/libtarvo_math.so \
  usr/share/tarvo/p_tarvo.uir usr/share/tarvo/tarvopoints.ini usr/share/tarvo/unattended.script \
  usr/share/applications/p_tarvo.desktop usr/share/icons/hicolor/scalable/apps/p_tarvo.svg \
  usr/share/man/man1/p_tarvo.1.gz usr/share/doc/tarvo-panel/copyright usr/share/doc/tarvo-panel/changelog.gz
owned_by "${sim[0]}" $libs/libtarvo_sim.so $libs/libtarvo_sim_visa.so \
  $libs/hpe1412_32.so $libs/hp3458a.so $libs/voltra.so $libs/voltrix.so $libs/mvoltrix_32.so $libs/korbus_32.so \
  usr/share/tarvo/benches/default.yaml \
  usr/share/doc/tarvo-panel-sim/copyright usr/share/doc/tarvo-panel-sim/changelog.gz
! contents "${panel[0]}" | grep -Eq '(libtarvo_sim|korbus_32|benches/)' || fail "tarvo-panel holds a piece of the simulator"
! contents "${sim[0]}" | grep -q 'usr/bin/' || fail "tarvo-panel-sim holds a program"

dpkg-deb -f "${panel[0]}" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt"
dpkg-deb -f "${panel[0]}" Recommends | grep -q "tarvo-panel-sim" || fail "tarvo-panel does not recommend tarvo-panel-sim"
dpkg-deb -f "${sim[0]}" Depends | grep -q "tarvo-panel (=" || fail "tarvo-panel-sim does not depend on tarvo-panel"
for deb in "${panel[0]}" "${sim[0]}"; do
  ! dpkg-deb -I "$deb" | grep -Eq ' (postinst|postrm|triggers) ' || fail "$(basename "$deb") runs ldconfig for private libraries"
  dpkg-deb -x "$deb" "$work/root"
done
for elf in "$work/root/usr/bin/p_tarvo" "$work"/root/$libs/*.so; do
  ! readelf -d "$elf" | grep -q "$build" || fail "$(basename "$elf") still looks into the build tree"
done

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

# Any VISA client loads the installed simulated VISA library from where it
# lies, and the library finds the installed default bench by itself.
visa_library="$work/root/$libs/libtarvo_sim_visa.so"
if readelf -d "$visa_library" | grep -q 'libasan'; then
  echo "sanitized build: the VISA library is not loaded into an unsanitized Python"
else
  /usr/bin/python3 -c 'import pyvisa' 2>/dev/null || fail "python3-pyvisa is not installed (scripts/install-deps.sh)"
  resources=$(env -i PATH=/usr/bin:/bin HOME="$work/home" /usr/bin/python3 -c \
    'import pyvisa, sys; print(" ".join(pyvisa.ResourceManager(sys.argv[1]).list_resources()))' \
    "$visa_library" 2>&1) || { echo "$resources"; fail "PyVISA did not load the installed VISA library"; }
  grep -q 'VXI0::8::INSTR' <<<"$resources" || fail "the installed VISA library found no bench: $resources"
fi
echo "packages $(basename "${panel[0]}") and $(basename "${sim[0]}"): installed program ran the unattended job"
