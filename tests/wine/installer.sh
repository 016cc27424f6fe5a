# The setup programs (platform/win32/velmora-setup.nsi), run as a user or an
# administrator's script would run them; sourced by tests/wine/case.sh.
# The fixture "installer: build" builds them once per run into
# <work>/installer/ from the trees' savers; the cases that install each run in
# a fresh copy of the fixture's prefix.
# shellcheck shell=bash disable=SC2154  # globals of the suite file, the session and lib.sh

setups=$work/installer
entry_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
desktop_key='HKCU\Control Panel\Desktop'

# setup_file VERSION ARCH: the fixture's setup of that version and architecture.
setup_file() { echo "$setups/Velmora-$1-setup-$2.exe"; }

case_installer_build() {
  local scr
  rm -rf "$setups"
  mkdir -p "$setups"
  for arch in x64 x86; do
    scr=$tree_x86_64/Velmora.scr
    [ "$arch" = x86 ] && scr=$tree_i686/Velmora.scr
    [ -f "$scr" ] || fail "no $scr (tools/windows/build.sh)"
    bash "$repo/tools/windows/installer.sh" --version 1.0.0 --arch "$arch" --scr "$scr" \
      --out "$(setup_file 1.0.0 "$arch")" || fail "the $arch setup was not built"
  done
  bash "$repo/tools/windows/installer.sh" --version 0.9.0 --arch x64 --scr "$tree_x86_64/Velmora.scr" \
    --out "$setups/older/$(basename "$(setup_file 0.9.0 x64)")" || fail "the 0.9.0 setup was not built"
  pass
}

# need_setups: fails unless the fixture built the setups.
need_setups() {
  [ -f "$(setup_file 1.0.0 x64)" ] || fail "no setups: the fixture test 'installer: build' builds them"
}

# fresh_prefix: a copy of the fixture's booted prefix for this case alone (its
# big folder shared by hard links: the setups only add files there), with a
# wineserver of its own, ended with the case.
fresh_prefix() {
  use_wine
  need_setups
  loader=$wine64_loader
  local copy=$case_dir/prefix
  mkdir -p "$copy"
  cp -al "$prefix/drive_c" "$copy/" 2>/dev/null || cp -a "$prefix/drive_c" "$copy/"
  cp -a "$prefix/dosdevices" "$prefix"/*.reg "$copy/"
  [ ! -f "$prefix/.update-timestamp" ] || cp -a "$prefix/.update-timestamp" "$copy/"
  export WINEPREFIX=$copy
  at_end+=(stop_case_wineserver)
  "$wine_server" -p </dev/null >/dev/null 2>&1
  "$loader" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
  drive_c=$copy/drive_c
  user_dir=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
}

# stop_case_wineserver: ends the case's own wineserver and what runs on it,
# as the case ends (e2e_case.sh runs at_end), and waits for it to go.
stop_case_wineserver() {
  "$wine_server" -k >/dev/null 2>&1
  "$wine_server" -w >/dev/null 2>&1
}

# setup_run LOG PROGRAM ARGS...: runs a setup or uninstaller to its end (60 s
# at most); fails unless it ends with 0.
setup_run() {
  local log=$1; shift
  run_wine "$loader" 60 "$log" "$@"
  [ "$run_rc" = 0 ] || fail "$(basename "$1") $*: exit $run_rc after $run_ms ms: $(oneline "$log")"
  note "$(basename "$1") ${*:2}: exit 0 after $run_ms ms"
}

# reg_value KEY NAME: a value's data as reg query prints it, or "" when absent.
# A reg process that fails for a passing reason reads as an absent value
# (seen once in CI, one value of an entry whose others all read), so an
# empty answer is asked again as the key's whole listing.
reg_value() {
  local data
  data=$("$loader" reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print; exit }')
  if [ -z "$data" ]; then
    data=$("$loader" reg query "$1" </dev/null 2>/dev/null | tr -d '\r' |
      awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print; exit }')
  fi
  printf '%s\n' "$data"
}

# unix_path WINDOWS_PATH: where a C: path of the case's prefix lies here.
unix_path() { local p=${1#[Cc]:}; echo "$drive_c${p//\\//}"; }

# check_entry HIVE VERSION SAVER: the Add/Remove Programs entry's values;
# adds to problems.
check_entry() {
  local key="$1\\$entry_key" name want got
  for name in "DisplayName=Velmora" "DisplayVersion=$2" "Publisher=The Velmora authors" \
              "DisplayIcon=$3,0" "NoModify=0x1" "NoRepair=0x1"; do
    want=${name#*=} name=${name%%=*}
    got=$(reg_value "$key" "$name")
    [ "$got" = "$want" ] || problems+=("$key $name: '$got', expected '$want'")
  done
  got=$(reg_value "$key" EstimatedSize)
  [ $((got)) -gt 0 ] || problems+=("$key EstimatedSize: '$got'")
  local uninstall quiet
  uninstall=$(reg_value "$key" UninstallString)
  quiet=$(reg_value "$key" QuietUninstallString)
  [ "$quiet" = "$uninstall /S" ] || problems+=("QuietUninstallString '$quiet' is not '$uninstall /S'")
  local program=${uninstall#\"}; program=${program%%\"*}
  [ -f "$(unix_path "$program")" ] || problems+=("UninstallString names no file: $uninstall")
}

# check_chosen SAVER: Velmora is this user's screen saver.
check_chosen() {
  local got
  got=$(reg_value "$desktop_key" SCRNSAVE.EXE)
  [ "$got" = "$1" ] || problems+=("SCRNSAVE.EXE: '$got', expected '$1'")
  got=$(reg_value "$desktop_key" ScreenSaveActive)
  [ "$got" = 1 ] || problems+=("ScreenSaveActive: '$got'")
}

# check_saver_file FILE WANT: the installed saver, byte for byte the one packed.
check_saver_file() {
  if [ ! -f "$1" ]; then problems+=("no $1")
  elif ! cmp -s "$1" "$2"; then problems+=("$1 is not byte for byte $2"); fi
}

# run_chosen_saver: the program SCRNSAVE.EXE names, started with /s as the
# system starts it: the battle shows and a key press ends it.
run_chosen_saver() {
  local chosen pid
  chosen=$(reg_value "$desktop_key" SCRNSAVE.EXE)
  start_under_wine "$case_dir/saver.log" "$chosen" /s
  pid=$bg_pid
  animation_why="no window"
  if ! wait_window Velmora 20000 || ! wait_animation "$case_dir/shot" 20000; then
    fail "$chosen /s: the battle did not show: $animation_why"
  fi
  xdotool key a
  wait_exit "$pid" 10000
  [ "$exit_rc" = 0 ] || problems+=("$chosen /s: after a key, exit $exit_rc after $exit_ms ms")
}

case_installer_current_user() {
  fresh_prefix
  setup_run "$case_dir/setup.log" "$(setup_file 1.0.0 x64)" /S
  local dir=$user_dir/AppData/Local/Programs/Velmora problems=()
  local saver
  saver=$(reg_value "HKCU\\$entry_key" ScreenSaverFile)
  [ "$(unix_path "$saver")" -ef "$dir/Velmora.scr" ] || problems+=("the saver is at '$saver'")
  check_saver_file "$dir/Velmora.scr" "$tree_x86_64/Velmora.scr"
  check_chosen "$saver"
  check_entry HKCU 1.0.0 "$saver"
  [ -z "$(reg_value "HKLM\\$entry_key" DisplayName)" ] || problems+=("an entry under HKLM too")
  run_chosen_saver
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

case_installer_all_users() {
  fresh_prefix
  setup_run "$case_dir/setup.log" "$(setup_file 1.0.0 x64)" /S /AllUsers
  local problems=() system=$drive_c/windows/system32
  check_saver_file "$system/Velmora.scr" "$tree_x86_64/Velmora.scr"
  check_chosen 'C:\windows\system32\Velmora.scr'
  check_entry HKLM 1.0.0 'C:\windows\system32\Velmora.scr'
  [ -z "$(reg_value "HKCU\\$entry_key" DisplayName)" ] || problems+=("an entry under HKCU too")
  [ ! -e "$user_dir/AppData/Local/Programs/Velmora" ] || problems+=("a per-user folder too")
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

# Through the pages with the keyboard: welcome, license, who for, the screen
# saver check box, the files, finish.
case_installer_pages() {
  fresh_prefix
  start_under_wine "$case_dir/setup.log" "$(setup_file 1.0.0 x64)"
  local pid=$bg_pid title="Velmora Setup" find=$case_dir/find.log
  wait_window "$title" 20000 || fail "no window titled '$title' within 20 s"
  sleep 1
  screenshot "$case_dir/page-1.png"
  run_wine "$loader" 20 "$find" "$tree_x86_64/preview_host.exe" find "$title"
  # The welcome page's heading, its text as the window holds it and its ink
  # on the screen.
  local line w h sx sy ink
  line=$(grep -m1 '^inner Static .*text=Welcome to Velmora Setup' "$find") ||
    fail "the first page has no heading 'Welcome to Velmora Setup': $(oneline "$find")"
  read -r w h sx sy <<<"$(echo "$line" | awk '{print $6, $7, $9, $10}')"
  convert "$case_dir/page-1.png" -crop "${w}x${h}+${sx}+${sy}" +repage -colorspace gray \
    -threshold 50% -negate "$case_dir/heading.png"
  ink=$(convert "$case_dir/heading.png" -format '%[fx:round(mean*w*h)]' info:)
  [ "${ink:-0}" -gt 50 ] || fail "the heading shows no text on the screen ($ink dark pixels)"
  note "heading '${line##*text=}' shows with $ink dark pixels"
  local client corner
  client=$(x_windows "$title" | head -n 1)
  corner=${client#*+}
  xdotool mousemove $((${corner%+*} + 20)) $((${corner#*+} + 20))
  # Welcome: Next; license: I Agree; who for: Next (Just me); the check box
  # page: Install; then the files go in and the finish page: Finish.
  local page
  for page in 2 3 4 5; do
    xdotool key Return
    sleep 1.5
    screenshot "$case_dir/page-$page.png"
  done
  sleep 2
  xdotool key Return
  wait_exit "$pid" 20000
  local problems=()
  [ "$exit_rc" = 0 ] || problems+=("the setup: exit $exit_rc (screenshots $case_dir/page-*.png)")
  local dir=$user_dir/AppData/Local/Programs/Velmora
  check_saver_file "$dir/Velmora.scr" "$tree_x86_64/Velmora.scr"
  check_chosen "$(reg_value "HKCU\\$entry_key" ScreenSaverFile)"
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

# prefix_state OUT: the prefix's files and registry as text, less what Wine
# itself changes between two moments (its temporary files, each key's time
# stamp). The registry is read from the prefix's own files, which the server
# writes when it ends; it is started again afterwards.
prefix_state() {
  "$wine_server" -k >/dev/null 2>&1 || true
  "$wine_server" -w >/dev/null 2>&1 || true
  (cd "$drive_c" && find . ! -path './windows/temp*' ! -path './users/*/Temp*' \
     ! -path './users/*/AppData/Local/Temp*' | sort) >"$1.files"
  # A value is a line under its key; a key line ends in its time stamp.
  local file
  for file in system.reg user.reg userdef.reg; do
    awk -v f="$file" '/^\[/ { key = $0; sub(/\] [0-9]+$/, "]", key); print f " " key; next }
                      /^#time=/ || /^;/ || /^WINE REGISTRY/ || /^#arch=/ || !NF { next }
                      { print f " " key " " $0 }' "$WINEPREFIX/$file"
  done | sort >"$1.reg"
  "$wine_server" -p </dev/null >/dev/null 2>&1
  "$loader" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
}

# SCOPE CurrentUser or AllUsers: installed that way, then uninstalled with the
# entry's QuietUninstallString as Add/Remove Programs runs it.
case_installer_uninstall() {
  local scope=$1 hive=HKCU
  [ "$scope" = AllUsers ] && hive=HKLM
  fresh_prefix
  # A saver chosen before Velmora, which must come back.
  "$loader" reg add "$desktop_key" /v SCRNSAVE.EXE /d 'C:\windows\system32\other.scr' /f \
    </dev/null >/dev/null 2>&1
  "$loader" reg add "$desktop_key" /v ScreenSaveActive /d 0 /f </dev/null >/dev/null 2>&1
  prefix_state "$case_dir/before"
  setup_run "$case_dir/setup.log" "$(setup_file 1.0.0 x64)" /S "/$scope"
  local quiet program
  quiet=$(reg_value "$hive\\$entry_key" QuietUninstallString)
  [ -n "$quiet" ] || fail "no QuietUninstallString under $hive"
  program=${quiet#\"}; program=${program%%\"*}
  # The uninstaller copies itself away and returns at once; the copy
  # removes the files and the entry.
  # shellcheck disable=SC2086
  setup_run "$case_dir/uninstall.log" "$program" ${quiet##*\"}
  local t0; t0=$(now_ms)
  while { [ -e "$(unix_path "$program")" ] || [ -n "$(reg_value "$hive\\$entry_key" DisplayName)" ]; } &&
        [ $(( $(now_ms) - t0 )) -lt 30000 ]; do
    sleep 0.3
  done
  note "uninstalled within $(( $(now_ms) - t0 )) ms"
  prefix_state "$case_dir/after"
  local problems=() changes ours
  changes=$( { diff "$case_dir/before.files" "$case_dir/after.files";
               diff "$case_dir/before.reg" "$case_dir/after.reg"; } | grep '^[<>]')
  # Wine's own changes: the time stamp it gives its display driver at every
  # start, and the uninstaller's copy in the temporary folder, which Windows
  # deletes at the next start as the uninstaller asked. Anything else is the
  # setup's.
  ours=$(grep -v -e '"DriverDateData"=' -e '"PendingFileRenameOperations"=.*Temp\\\\~nsu[^\\]*\.tmp' \
    <<<"$changes")
  [ -z "$ours" ] || problems+=("left behind or changed: $(tr '\n' '|' <<<"$ours")")
  note "Wine's own changes: $(grep -c . <<<"$changes") lines, in $case_dir/{before,after}.*"
  [ "$(reg_value "$desktop_key" SCRNSAVE.EXE)" = 'C:\windows\system32\other.scr' ] ||
    problems+=("SCRNSAVE.EXE is '$(reg_value "$desktop_key" SCRNSAVE.EXE)'")
  [ "$(reg_value "$desktop_key" ScreenSaveActive)" = 0 ] ||
    problems+=("ScreenSaveActive is '$(reg_value "$desktop_key" ScreenSaveActive)'")
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

# Over 0.9.0, then over itself: one saver, one entry, the newer version's; the
# saver remembered for the uninstall is still the one from before Velmora.
case_installer_over() {
  fresh_prefix
  setup_run "$case_dir/older.log" "$setups/older/$(basename "$(setup_file 0.9.0 x64)")" /S
  [ "$(reg_value "HKCU\\$entry_key" DisplayVersion)" = 0.9.0 ] || fail "0.9.0 did not install"
  setup_run "$case_dir/newer.log" "$(setup_file 1.0.0 x64)" /S
  setup_run "$case_dir/again.log" "$(setup_file 1.0.0 x64)" /S
  local problems=() savers entries
  savers=$(cd "$drive_c" && find . -iname 'Velmora.scr' | tr '\n' ' ')
  [ "$(wc -w <<<"$savers")" = 1 ] || problems+=("saver files: $savers")
  entries=$("$loader" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' </dev/null 2>/dev/null |
    tr -d '\r' | grep -ci 'velmora')
  [ "$entries" = 1 ] || problems+=("$entries Add/Remove Programs entries")
  [ "$(reg_value "HKCU\\$entry_key" DisplayVersion)" = 1.0.0 ] ||
    problems+=("DisplayVersion $(reg_value "HKCU\\$entry_key" DisplayVersion)")
  [ "$(reg_value "HKCU\\$entry_key" PreviousScreenSaver)" = - ] ||
    problems+=("remembered saver: '$(reg_value "HKCU\\$entry_key" PreviousScreenSaver)'")
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

# /NoChoose, into a folder of the user's choice (/D=).
case_installer_no_choose() {
  fresh_prefix
  "$loader" reg query "$desktop_key" </dev/null 2>/dev/null | tr -d '\r' | sort >"$case_dir/before.txt"
  setup_run "$case_dir/setup.log" "$(setup_file 1.0.0 x64)" /S /NoChoose '/D=C:\Savers\Velmora'
  "$loader" reg query "$desktop_key" </dev/null 2>/dev/null | tr -d '\r' | sort >"$case_dir/after.txt"
  local problems=()
  check_saver_file "$drive_c/Savers/Velmora/Velmora.scr" "$tree_x86_64/Velmora.scr"
  [ "$(reg_value "HKCU\\$entry_key" InstallLocation)" = 'C:\Savers\Velmora' ] ||
    problems+=("InstallLocation '$(reg_value "HKCU\\$entry_key" InstallLocation)'")
  cmp -s "$case_dir/before.txt" "$case_dir/after.txt" ||
    problems+=("the screen-saver settings changed: $(diff "$case_dir/before.txt" "$case_dir/after.txt" | grep '^[<>]' | tr '\n' '|')")
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

# Signed with a throwaway certificate: every signed file verifies, the setup
# installs, and the signed saver runs.
case_installer_signed() {
  fresh_prefix
  local keys=$case_dir/keys problems=() file
  mkdir -p "$keys"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velmora test signer" \
    -keyout "$keys/key.pem" -out "$keys/cert.pem" >"$keys/openssl.log" 2>&1 ||
    fail "openssl: $(oneline "$keys/openssl.log")"
  cp "$tree_x86_64/Velmora.scr" "$case_dir/Velmora.scr"
  export VELMORA_SIGN_CERT=$keys/cert.pem VELMORA_SIGN_KEY=$keys/key.pem
  # The signing time lies inside the certificate's days.
  SOURCE_DATE_EPOCH=$(date +%s)
  export SOURCE_DATE_EPOCH
  bash "$repo/tools/windows/sign.sh" "$case_dir/Velmora.scr" >"$case_dir/sign.log" 2>&1 ||
    fail "sign.sh: $(oneline "$case_dir/sign.log")"
  bash "$repo/tools/windows/installer.sh" --version 1.0.0 --arch x64 --scr "$case_dir/Velmora.scr" \
    --out "$case_dir/setup.exe" >"$case_dir/installer.log" 2>&1 ||
    fail "installer.sh: $(oneline "$case_dir/installer.log")"
  setup_run "$case_dir/setup.log" "$case_dir/setup.exe" /S
  local dir=$user_dir/AppData/Local/Programs/Velmora
  check_saver_file "$dir/Velmora.scr" "$case_dir/Velmora.scr"
  for file in "$case_dir/setup.exe" "$dir/Velmora.scr" "$dir/Uninstall Velmora.exe"; do
    if osslsigncode verify -CAfile "$keys/cert.pem" -in "$file" >"$case_dir/verify.log" 2>&1; then
      note "$(basename "$file"): $(grep -m1 -i 'signature verification: ok' "$case_dir/verify.log")"
    else
      problems+=("$(basename "$file"): $(grep -i -m3 -e fail -e error -e 'no signature' "$case_dir/verify.log" | tr '\n' ' ')")
    fi
  done
  # The signature changes nothing of how it draws: the software path, which
  # starts sooner under Wine than Direct3D 9, is enough to show that it runs.
  use_path software
  run_chosen_saver
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

# Two builds of the same setup, in other folders: the same bytes.
case_installer_same_bytes() {
  need_setups
  bash "$repo/tools/windows/installer.sh" --version 1.0.0 --arch x64 --scr "$tree_x86_64/Velmora.scr" \
    --out "$case_dir/again/setup.exe" >"$case_dir/installer.log" 2>&1 ||
    fail "installer.sh: $(oneline "$case_dir/installer.log")"
  cmp "$case_dir/again/setup.exe" "$(setup_file 1.0.0 x64)"
  verdict $? "a second build differs"
}

case_installer_winget() {
  need_setups
  python3 "$repo/tools/release/winget.py" "$setups" 1.0.0 https://example.com/velmora/1.0.0 \
    >"$case_dir/winget.log" 2>&1 || fail "winget.py: $(oneline "$case_dir/winget.log")"
  python3 - "$setups/winget" "$setups" 1.0.0 <<'EOF' >"$case_dir/check.log" 2>&1
import hashlib, os, sys, yaml
folder, dist, version = sys.argv[1:]
docs = {n: yaml.safe_load(open(os.path.join(folder, n))) for n in sorted(os.listdir(folder))}
need = {"version": ["DefaultLocale"],
        "installer": ["Installers"],
        "defaultLocale": ["PackageLocale", "Publisher", "PackageName", "License", "ShortDescription"]}
problems, kinds = [], {}
for name, doc in docs.items():
    kinds[doc.get("ManifestType")] = doc
    for key in ["PackageIdentifier", "PackageVersion", "ManifestType", "ManifestVersion"] + \
               need.get(doc.get("ManifestType"), []):
        if not doc.get(key):
            problems.append(f"{name}: no {key}")
    if doc.get("PackageIdentifier") != "Velmora.Velmora" or str(doc.get("PackageVersion")) != version:
        problems.append(f"{name}: {doc.get('PackageIdentifier')} {doc.get('PackageVersion')}")
if sorted(kinds) != sorted(need):
    problems.append(f"manifest types {sorted(kinds)}")
seen = set()
for item in kinds.get("installer", {}).get("Installers", []):
    arch, scope = item.get("Architecture"), item.get("Scope")
    file = os.path.join(dist, f"Velmora-{version}-setup-{arch}.exe")
    real = hashlib.sha256(open(file, "rb").read()).hexdigest()
    if item.get("InstallerSha256", "").lower() != real:
        problems.append(f"{arch} {scope}: sha256 {item.get('InstallerSha256')} is not {real}")
    if not item.get("InstallerUrl", "").endswith(os.path.basename(file)):
        problems.append(f"{arch} {scope}: url {item.get('InstallerUrl')}")
    switch = {"user": "/CurrentUser", "machine": "/AllUsers"}.get(scope)
    if (item.get("InstallerSwitches") or {}).get("Custom") != switch:
        problems.append(f"{arch} {scope}: switches {item.get('InstallerSwitches')}")
    seen.add((arch, scope))
if kinds.get("installer", {}).get("InstallerType") != "nullsoft":
    problems.append("InstallerType is not nullsoft")
if seen != {(a, s) for a in ("x64", "x86") for s in ("user", "machine")}:
    problems.append(f"installers: {sorted(seen)}")
print("\n".join(problems) or "ok")
sys.exit(1 if problems else 0)
EOF
  verdict $? "$(oneline "$case_dir/check.log")"
}

# The 32-bit setup cannot run here; 7-Zip reads what it holds.
case_installer_x86_contents() {
  need_setups
  local x86 x64 problems=()
  x86=$(setup_file 1.0.0 x86) x64=$(setup_file 1.0.0 x64)
  7z l -slt "$x86" >"$case_dir/x86.txt" 2>&1 || fail "7z cannot read $x86: $(oneline "$case_dir/x86.txt")"
  7z l -slt "$x64" >"$case_dir/x64.txt" 2>&1 || fail "7z cannot read $x64"
  grep -q '^SubType = NSIS-3 Unicode$' "$case_dir/x86.txt" ||
    problems+=("x86: $(grep SubType "$case_dir/x86.txt")")
  grep -q '^SubType = NSIS-3 Unicode 64-bit$' "$case_dir/x64.txt" ||
    problems+=("x64: $(grep SubType "$case_dir/x64.txt")")
  # The same script: the same members in the same order.
  [ "$(grep '^Path = ' "$case_dir/x86.txt" | tail -n +2)" = "$(grep '^Path = ' "$case_dir/x64.txt" | tail -n +2)" ] ||
    problems+=("members differ: $(grep '^Path = ' "$case_dir/x86.txt" | tr '\n' ' ') / $(grep '^Path = ' "$case_dir/x64.txt" | tr '\n' ' ')")
  7z e -y -o"$case_dir/x86" "$x86" Velmora.scr >"$case_dir/extract.log" 2>&1 ||
    problems+=("7z cannot extract Velmora.scr")
  check_saver_file "$case_dir/x86/Velmora.scr" "$tree_i686/Velmora.scr"
  file "$case_dir/x86/Velmora.scr" | grep -q 'PE32 executable.*80386' ||
    problems+=("not a 32-bit program: $(file "$case_dir/x86/Velmora.scr")")
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}
