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

have_font() {
    command -v fc-list >/dev/null 2>&1 && fc-list ':family=Comfortaa:style=Bold' family | grep -q Comfortaa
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
command -v zopflipng >/dev/null 2>&1 || missing+=(zopfli)
have_font || missing+=(fonts-comfortaa)

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "installing: ${missing[*]}"
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    else
        echo "missing tools; install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi
if ! have_font; then
    echo "the Comfortaa Bold font is still not visible to fontconfig" >&2
    exit 1
fi

py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" "$here/draw.py" --squeeze "$root/assets" "$@"
# What drew them: only the same renderer gives the same pixels again (tests/art checks them).
"$py" "$here/words.py" >"$here/renderer.txt"
for po in "$root"/po/*.po; do
    code="$(basename "$po" .po)"
    "$py" "$here/draw.py" --squeeze --lang "$code" "$root/assets/$code" ${1:+"$1/$code"}
done
