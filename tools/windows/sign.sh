#!/usr/bin/env bash
# Signs Windows programs in place with Authenticode (osslsigncode):
#
#   VELMORA_SIGN_CERT=cert.pem VELMORA_SIGN_KEY=key.pem \
#     [VELMORA_SIGN_PASS=...] [VELMORA_SIGN_TIMESTAMP=http://...] tools/windows/sign.sh FILE...
#
# The certificate (PEM or DER, the chain included) and its private key; the
# key's pass phrase when it has one; a timestamp server (RFC 3161), so that
# the signature stays valid after the certificate expires. Without a
# timestamp server the signing time is SOURCE_DATE_EPOCH, so the same inputs
# give the same bytes.
set -euo pipefail
script_tag=sign
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
if [ -z "${VELMORA_SIGN_CERT:-}" ] || [ -z "${VELMORA_SIGN_KEY:-}" ]; then
  die "VELMORA_SIGN_CERT and VELMORA_SIGN_KEY name the certificate and its key"
fi
[ -f "$VELMORA_SIGN_CERT" ] || die "no certificate $VELMORA_SIGN_CERT"
[ -f "$VELMORA_SIGN_KEY" ] || die "no key $VELMORA_SIGN_KEY"
command -v osslsigncode >/dev/null || die "osslsigncode not found (tools/windows/setup.sh installs it)"
options=(-certs "$VELMORA_SIGN_CERT" -key "$VELMORA_SIGN_KEY" -h sha256 -n Velmora)
[ -z "${VELMORA_SIGN_PASS:-}" ] || options+=(-pass "$VELMORA_SIGN_PASS")
if [ -n "${VELMORA_SIGN_TIMESTAMP:-}" ]; then
  options+=(-ts "$VELMORA_SIGN_TIMESTAMP")
else
  options+=(-time "${SOURCE_DATE_EPOCH:-315532800}")
fi
for file in "$@"; do
  [ -f "$file" ] || die "no file $file"
  rm -f "$file.signed"
  logged "$file.sign.log" osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed"
  mv "$file.signed" "$file"
  rm -f "$file.sign.log"
done
