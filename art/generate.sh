#!/bin/bash
# Redraws every file in assets/ from the drawings in art/: the English pictures in assets/, and
# for each language with a catalogue po/<code>.po its pictures with words in assets/<code>/,
# beside links to the English folder's pictures without words. A picture whose pixels did not
# change is left as it is; one drawn afresh is stored as small as zopflipng makes it.
#
#   art/generate.sh [SVG_DIR]
#
# SVG_DIR, if given, keeps the intermediate SVG files for a look (a folder per language).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

# Every language's fonts, as po/scripts.tsv names them: (family, Debian package) per line.
fonts=()
packages=()
while IFS=$'\t' read -r kind family package; do
    if [ "$kind" = font ]; then
        fonts+=("$family")
        packages+=("$package")
    fi
done <"$root/po/scripts.tsv"
have_font() {
    command -v fc-list >/dev/null 2>&1 && fc-list ":family=$1:style=Bold" family | grep -q .
}

missing=()
if [ ! -x /usr/bin/python3 ] && ! command -v python3 >/dev/null 2>&1; then
    missing+=(python3)
fi
command -v rsvg-convert >/dev/null 2>&1 || missing+=(librsvg2-bin)
# /usr/bin/convert must be ImageMagick itself (some setups put a stand-in earlier on PATH).
/usr/bin/convert -version 2>/dev/null | grep -q ImageMagick || missing+=(imagemagick)
command -v fc-list >/dev/null 2>&1 || missing+=(fontconfig)
command -v msgfmt >/dev/null 2>&1 || missing+=(gettext)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || missing+=(python3-pil)
# ICU gives each language's digits, from CLDR's locale data.
/usr/bin/python3 -c 'import icu' 2>/dev/null || missing+=(python3-icu)
# Pango and HarfBuzz measure the words as rsvg-convert draws them.
/usr/bin/python3 -c 'import gi; gi.require_version("Pango", "1.0"); import cairo' 2>/dev/null ||
    missing+=(python3-gi gir1.2-pango-1.0 python3-gi-cairo)
command -v zopflipng >/dev/null 2>&1 || missing+=(zopfli)
for i in "${!fonts[@]}"; do
    have_font "${fonts[$i]}" || missing+=("${packages[$i]}")
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "installing: ${missing[*]}"
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            $(printf '%s\n' "${missing[@]}" | sort -u)
    else
        echo "missing tools; install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi
for family in "${fonts[@]}"; do
    if ! have_font "$family"; then
        echo "the font $family Bold is still not visible to fontconfig" >&2
        exit 1
    fi
done

py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" "$here/draw.py" --squeeze "$root/assets" "$@"
# What drew them: only the same renderer gives the same pixels again (tests/art checks them).
"$py" "$here/words.py" >"$here/renderer.txt"
for po in "$root"/po/*.po; do
    code="$(basename "$po" .po)"
    "$py" "$here/draw.py" --squeeze --lang "$code" "$root/assets/$code" ${1:+"$1/$code"}
done
