#!/bin/bash
# Collects the game's English words into po/kelvra.pot: the words in the pictures (marked with
# _() in art/), the web page's, the download page's and the Windows installer's (the same, in
# platforms/web/page_words.py, release/download_page.py and
# platforms/windows/installer_words.py), and the desktop file's and the AppStream file's texts.
#
#   po/update-pot.sh            # rewrites po/kelvra.pot when a word changed
#   po/update-pot.sh --merge    # that, and brings every po/<code>.po up to date with msgmerge
#   po/update-pot.sh --check    # fails when po/kelvra.pot is out of date
#
# Runs from any folder; the template records paths from the top of the source tree.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pot="$root/po/kelvra.pot"
mode=${1:-}

fresh="$(mktemp)"
trap 'rm -f "$fresh"' EXIT
cd "$root"
common=(--from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file
    --package-name=Kelvra --msgid-bugs-address=kelvra@example.invalid)
# xgettext tells the kind of each file by its name: Python, a desktop file, AppStream (ITS).
xgettext "${common[@]}" --copyright-holder="The Kelvra developers" -o "$fresh" art/draw.py art/layout.py \
    platforms/windows/installer_words.py platforms/web/page_words.py release/download_page.py \
    platforms/debian/org.kelvra.kelvra.desktop platforms/debian/org.kelvra.kelvra.metainfo.xml
# The template's charset, which a translator's msginit then keeps.
sed -i -e "s/charset=CHARSET/charset=UTF-8/" -e "1s/.*/# The words of Kelvra: its pictures, its web page, its installer, its desktop and AppStream files./" "$fresh"

# Only the messages and their comments count: not the header (its creation date), nor how one
# version of gettext or another wraps and orders them.
messages() { msgcat --no-wrap --sort-output --no-location "$1" | sed '1,/^$/d'; }
same() { diff -q <(messages "$1") <(messages "$2") >/dev/null; }

if [ "$mode" = --check ]; then
    if [ ! -f "$pot" ] || ! same "$fresh" "$pot"; then
        echo "po/kelvra.pot is out of date; run po/update-pot.sh" >&2
        diff -u <(messages "$pot") <(messages "$fresh") >&2 || true
        exit 1
    fi
    exit 0
fi
if [ ! -f "$pot" ] || ! same "$fresh" "$pot"; then
    cp "$fresh" "$pot"
    echo "wrote po/kelvra.pot"
fi
if [ "$mode" = --merge ]; then
    for po in po/*.po; do
        [ -e "$po" ] || continue
        msgmerge --quiet --update --backup=none --add-location=file "$po" "$pot"
        echo "merged $po"
    done
fi
