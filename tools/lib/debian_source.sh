# Sourced after tools/common.sh by the scripts that install Debian packages
# as root, above all those that build a library from Debian's own source
# package, for targets that Debian has no binary package of (Windows,
# WebAssembly):
#
#   packages=(PKG ...)                            # binary packages wanted
#   sources=("SOURCE UPSTREAM NATIVE DIR" ...)    # source packages wanted
#   install_options=(--no-install-recommends)     # optional, for apt-get install
#   add_i386_architecture                         # before any PKG:i386
#   install_packages_and_sources LOGDIR
#   unpack_source "SOURCE UPSTREAM NATIVE DIR" LOGDIR   # sets source_tree
#
# A source entry names Debian's SOURCE package at upstream version UPSTREAM,
# fetched into DIR. Of the revisions offered, the one of the installed binary
# package NATIVE comes first (else the newest), so that a library built from
# it behaves exactly as the native one. Idempotent: installed packages and
# sources fetched while the same NATIVE revision was installed are kept, and
# the package lists are read again only when something is missing. Installing
# needs root.

deb_src_list=/etc/apt/sources.list.d/velmora-deb-src.sources
# Other jobs on the machine may hold apt's locks for a while.
apt_options=(-o DPkg::Lock::Timeout=600)

install_options=("${install_options[@]}")

# A binary package's dpkg field: of the machine's own architecture (or of
# "all"), never of another architecture that has the package too. A name
# with an architecture of its own (wine32:i386) is taken as it is.
package_field() {  # FIELD PACKAGE
  local name
  for name in "$2:$(dpkg --print-architecture)" "$2:all"; do
    [[ $2 == *:* ]] && name=$2
    dpkg-query -W -f="\${$1}\n" "$name" 2>/dev/null && return 0
  done
  return 0
}

installed_version() { package_field Version "$1"; }

# The offered versions of SOURCE at UPSTREAM (any epoch), newest first.
offered_versions() {
  local pattern="^([0-9]+:)?${2//./\\.}-"
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | grep -E "$pattern" |
    sort -uVr || true
}

source_fetched() {  # SOURCE UPSTREAM NATIVE DIR
  [ -f "$4/.velmora-native" ] && [ "$(cat "$4/.velmora-native")" = "$(installed_version "$3")" ] &&
    ls "$4/$1_$2"-*.dsc >/dev/null 2>&1
}

add_i386_architecture() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  [ "$(id -u)" = 0 ] || die "needs root to add the i386 architecture"
  say "adding the i386 architecture"
  dpkg --add-architecture i386
}

install_packages_and_sources() {
  local logs=$1 p status entry source upstream need_update=no
  local missing=() unfetched=()
  for p in "${packages[@]}"; do
    status=$(package_field db:Status-Status "$p")
    [ "$status" = installed ] || missing+=("$p")
  done
  for entry in "${sources[@]}"; do
    # shellcheck disable=SC2086
    source_fetched $entry || unfetched+=("$entry")
  done
  mkdir -p "$logs"

  if [ ${#missing[@]} -gt 0 ] || [ ${#unfetched[@]} -gt 0 ]; then
    [ "$(id -u)" = 0 ] || die "needs root to install: ${missing[*]:-} ${unfetched[*]:+sources}"
    if [ ! -f "$deb_src_list" ]; then
      [ -f /etc/apt/sources.list.d/debian.sources ] ||
        die "no /etc/apt/sources.list.d/debian.sources to mirror for deb-src"
      say "adding deb-src entries ($deb_src_list)"
      sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$deb_src_list"
    fi
    [ ${#missing[@]} -gt 0 ] && need_update=yes
    for entry in "${unfetched[@]}"; do
      read -r source upstream _ <<<"$entry"
      [ -n "$(offered_versions "$source" "$upstream")" ] || need_update=yes
    done
  fi

  if [ "$need_update" = yes ]; then
    say "apt-get update (log: $logs/apt-update.log)"
    logged "$logs/apt-update.log" apt-get "${apt_options[@]}" update
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]} (log: $logs/apt-install.log)"
    logged "$logs/apt-install.log" env DEBIAN_FRONTEND=noninteractive \
      apt-get "${apt_options[@]}" install -y "${install_options[@]}" "${missing[@]}"
  else
    say "packages already installed"
  fi
  for entry in "${unfetched[@]}"; do
    # shellcheck disable=SC2086
    fetch_source $entry "$logs"
  done
}

fetch_source() {  # SOURCE UPSTREAM NATIVE DIR LOGDIR
  local source=$1 upstream=$2 dir=$4 log=$5/apt-source-$1.log native offered candidates version
  native=$(installed_version "$3")
  offered=$(offered_versions "$source" "$upstream")
  # The native revision first, then the newer ones; a mirror may lack some
  # revision's files (security updates, above all), so take the first that
  # downloads whole.
  candidates=$( (echo "$offered" | grep -xF "$native" || true; echo "$offered") |
                awk 'NF && !seen[$0]++')
  [ -n "$candidates" ] || die "no $source $upstream source offered"
  for version in $candidates; do
    say "fetching Debian's $source $version source"
    rm -rf "$dir"
    mkdir -p "$dir"
    if (cd "$dir" && apt-get source --download-only "$source=$version") >"$log" 2>&1; then
      echo "$native" >"$dir/.velmora-native"
      return 0
    fi
    say "$source $version could not be fetched (see $log)"
  done
  die "no $source $upstream source could be fetched"
}

# Unpacks the fetched source once, with Debian's patches applied, into a
# pristine tree DIR/SOURCE-UPSTREAM (a build copies it, or builds out of it),
# and sets source_tree to it and source_version to the Debian version.
unpack_source() {  # "SOURCE UPSTREAM NATIVE DIR" LOGDIR
  local source upstream dir dsc
  read -r source upstream _ dir <<<"$1"
  dsc=$(ls "$dir/${source}_$upstream"-*.dsc 2>/dev/null | sort -V | tail -n 1 || true)
  [ -n "$dsc" ] || die "no $source source in $dir"
  source_version=$(basename "$dsc" .dsc)
  source_version=${source_version#"${source}_"}
  source_tree=$dir/$source-$upstream
  if [ ! -f "$source_tree/.velmora-unpacked" ] ||
     [ "$(cat "$source_tree/.velmora-unpacked")" != "$source_version" ]; then
    rm -rf "$source_tree"
    (cd "$dir" && logged "$2/dpkg-source-$source.log" \
      dpkg-source --no-check -x "$(basename "$dsc")" "$(basename "$source_tree")")
    echo "$source_version" >"$source_tree/.velmora-unpacked"
  fi
}
