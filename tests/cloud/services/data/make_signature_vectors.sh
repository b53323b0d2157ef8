#!/bin/sh
# Writes signature_vectors.txt with the openssl command-line tool: for the
# nonce bytes 1, 2, ... n (n = 15..22) of the tests' fake random source, one
# line "nonce<TAB>signature" where signature = Base64 of HMAC-SHA-256 under
# the tests' signing key over nonce + Created + identity + account id.
set -eu
cd "$(dirname "$0")"
key='Signing-Key-5Rt9'
created='2026-12-12T06:00:00Z'
identity='score-client'
account='acct42'
: > signature_vectors.txt
for n in 15 16 17 18 19 20 21 22; do
  nonce=$(i=1; while [ "$i" -le "$n" ]; do printf "\\$(printf %03o "$i")"; i=$((i + 1)); done | base64 -w0)
  signature=$(printf %s "$nonce$created$identity$account" | openssl dgst -sha256 -hmac "$key" -binary | base64 -w0)
  printf '%s\t%s\n' "$nonce" "$signature" >> signature_vectors.txt
done
