#!/usr/bin/env bash
# Prints the folder of the Debian sources of a library the Windows builds compile, fetching them first
# when missing: Debian has no MinGW build of libdeflate or LittleCMS, so the Windows builds compile the
# source package of the very version the Linux build links, and both write the same bytes.
#   scripts/debian-source.sh PACKAGE      (the -dev package the Linux build uses: libdeflate-dev, liblcms2-dev)
# The sources come with `apt-get source` from the archives the machine already installs from: when they
# offer no source packages, a deb-src entry is added beside each of their deb entries (as root), and the
# package is unpacked with Debian's patches into build-deps/, which both Windows builds share.
set -euo pipefail
cd "$(dirname "$0")/.."
read -r source version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1")
folder=$PWD/build-deps/$source-$version
if [ -f "$folder/.unpacked" ]; then
    echo "$folder"
    exit 0
fi

# Writes the machine's deb entries again as deb-src ones: one-line entries (sources.list and *.list) into
# lamivex-deb-src.list, deb822 stanzas (*.sources) into lamivex-deb-src.sources.
enable_sources() {
    local lists=() stanzas=() f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && [[ $f != */lamivex-deb-src.list ]] && lists+=("$f")
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [[ $f != */lamivex-deb-src.sources ]] && stanzas+=("$f")
    done
    if [ ${#lists[@]} -gt 0 ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "${lists[@]}" >/etc/apt/sources.list.d/lamivex-deb-src.list
    fi
    if [ ${#stanzas[@]} -gt 0 ]; then
        # A stanza whose types include deb gets deb-src alone; stanzas without deb are left out, and so
        # are those switched off (Enabled: no).
        awk 'function flush() { if (keep && on) { printf "%s", text; print "" } text = ""; keep = 0; on = 1 }
             BEGIN { on = 1 }
             FNR == 1 { flush() }
             /^[[:space:]]*$/ { flush(); next }
             /^[[:space:]]*#/ { next }
             tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") keep = 1
                                        text = text "Types: deb-src\n"; next }
             tolower($1) == "enabled:" && tolower($2) == "no" { on = 0 }
             { text = text $0 "\n" }
             END { flush() }' "${stanzas[@]}" >/etc/apt/sources.list.d/lamivex-deb-src.sources
    fi
    # An archive without source packages fails its part of the update; apt-get source says whether
    # the package was found in the others.
    apt-get update -qq >&2 || true
}

if ! apt-get source --print-uris "$source=$version" >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "$source's Debian sources cannot be fetched: enable deb-src (run as root to have it done)" >&2
        exit 1
    fi
    enable_sources
fi
work=$(mktemp -d "$PWD/build-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq "$source=$version" >&2)
mkdir -p build-deps
rm -rf "$folder"
mv "$work"/"$source"-*/ "$folder"
touch "$folder/.unpacked"
echo "$folder"
