#!/bin/bash
# Authenticode for one Windows program of the packages, in place, while CPack and makensis make
# them: kelvra.exe before it is packed, the uninstaller before the installer takes it in, and the
# installer last.
#
#   platforms/windows/sign.sh NAME FILE FOLDER
#
# With WINDOWS_SIGN_CERT and WINDOWS_SIGN_KEY (a PEM certificate chain and its key, files kept
# outside the tree) FILE is signed with osslsigncode, timestamped by WINDOWS_SIGN_TIMESTAMP when
# it names an RFC 3161 server. FILE as it was goes to FOLDER/unsigned/NAME, its SHA-256 into
# FOLDER/signatures/unsigned.sha256, and the signature alone to FOLDER/signatures/NAME.sig: with
# WINDOWS_SIGN_SIGNATURES naming such a folder of signatures, and no key, a build of the same
# source attaches them instead (FILE before that in FOLDER/unsigned too), and so makes the
# signed files again byte for byte. A file already signed in this build (the zip's kelvra.exe
# for the installer's) gets the same signature again, as long as it is the same file.
set -euo pipefail

name="$1" file="$2" folder="$3"
temporary="$file.signing"
# osslsigncode checks the signature it attaches against the certificates it trusts: those of
# WINDOWS_SIGN_CAFILE, else of the certificate signed with, else the system's.
attach() {
    local trust="${WINDOWS_SIGN_CAFILE:-${WINDOWS_SIGN_CERT:-}}"
    osslsigncode attach-signature ${trust:+-CAfile "$trust"} -sigin "$1" -in "$file" -out "$temporary" >/dev/null
    mv "$temporary" "$file"
}
if [ -n "${WINDOWS_SIGN_CERT:-}" ] || [ -n "${WINDOWS_SIGN_KEY:-}" ]; then
    if [ -z "${WINDOWS_SIGN_CERT:-}" ] || [ -z "${WINDOWS_SIGN_KEY:-}" ]; then
        echo "sign.sh: WINDOWS_SIGN_CERT and WINDOWS_SIGN_KEY go together" >&2
        exit 1
    fi
    mkdir -p "$folder/unsigned" "$folder/signatures"
    signature="$folder/signatures/$name.sig"
    if [ -f "$signature" ] && cmp -s "$file" "$folder/unsigned/$name"; then
        attach "$signature"
        exit 0
    fi
    cp "$file" "$folder/unsigned/$name"
    chmod 644 "$folder/unsigned/$name"
    (cd "$folder/unsigned" && sha256sum "$name") >>"$folder/signatures/unsigned.sha256"
    osslsigncode sign -certs "$WINDOWS_SIGN_CERT" -key "$WINDOWS_SIGN_KEY" -h sha256 \
        -n "Kelvra - Morsela si Ivu" ${WINDOWS_SIGN_TIMESTAMP:+-ts "$WINDOWS_SIGN_TIMESTAMP"} \
        -in "$file" -out "$temporary" >/dev/null
    mv "$temporary" "$file"
    osslsigncode extract-signature -in "$file" -out "$signature.new" >/dev/null
    mv "$signature.new" "$signature"
elif [ -n "${WINDOWS_SIGN_SIGNATURES:-}" ]; then
    mkdir -p "$folder/unsigned"
    cp "$file" "$folder/unsigned/$name"
    chmod 644 "$folder/unsigned/$name"
    attach "$WINDOWS_SIGN_SIGNATURES/$name.sig"
fi
