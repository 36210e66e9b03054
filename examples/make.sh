#!/bin/bash
# Makes the files that ./run verifies: one for each format, signed under root.pem or by assembly-key.pem.
# Needs: osslsigncode, libfaketime, gcab, python3.
set -euo pipefail
cd "$(dirname "$0")"
source ../tests/fixtures/pki/pki.sh
work=$(mktemp -d)
trap 'rm -r "$work"' EXIT

cp "$PKI/root.pem" root.pem

../tests/fixtures/make_pe.py 64 "an example program" "$work/example.exe"
authenticode rsa "$work/example.exe" signed.exe $(timestamp_at $SIGNING_TIME)

gcab --create --nopath "$work/example.cab" "$work/example.exe"
authenticode ec "$work/example.cab" signed.cab

/usr/bin/python3 ../tests/component/crypto/file_signature_verifier/signatures/fixtures/craft.py \
    catalogue "$work/example.cat" 2023 "sha256:$work/example.exe"
authenticode rsa "$work/example.cat" signed.cat

fixtures=../tests/component/crypto/file_signature_verifier
cp $fixtures/msi/fixtures/metadata.msi signed.msi
for extension in ps1 ps1xml js vbs wsf; do
    cp $fixtures/script/fixtures/utf8.$extension signed.$extension
done

# Made with jarsigner and osslsigncode by the script beside them.
cp ../tests/component/crypto/file_signature_verifier/zip/fixtures/stamped.jar signed.jar
cp ../tests/component/crypto/file_signature_verifier/zip/fixtures/rsa.msix signed.msix
cp ../tests/component/crypto/file_signature_verifier/apk/fixtures/v1-v2-v3.apk signed.apk
cp ../tests/component/crypto/file_signature_verifier/xar/fixtures/cms.xar signed.xar
cp ../tests/component/crypto/file_signature_verifier/mach_o/fixtures/one-directory signed.macho

# A strong name has no certificate: its key is trusted directly.
cp ../tests/component/crypto/file_signature_verifier/strong_name/fixtures/signed.dll signed.dll
cp ../tests/component/crypto/file_signature_verifier/strong_name/fixtures/identity.pem assembly-key.pem
