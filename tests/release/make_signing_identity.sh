#!/usr/bin/env bash
# make_signing_identity.sh DIR [ORGANISATION]: a throw-away Authenticode
# identity for tests, made with OpenSSL: a CA (ca.pem), a code-signing
# certificate for ORGANISATION (default orlix) in a PKCS#12 file (signer.p12)
# whose password is in signer.pass, and a time-stamping authority under the
# same CA (tsa.pem, tsa.key, tsa.cnf for `openssl ts -reply`). The CA's key is
# deleted once it has signed both: nothing else can be made under it.
set -euo pipefail
dir=$1
organisation=${2:-orlix}
mkdir -p "$dir"
cd "$dir"
days=30

cat >extensions.cnf <<'CNF'
[req]
distinguished_name = name
[name]
[test_ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[code_signing]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[time_stamping]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days "$days" \
  -subj "/O=$organisation test CA/CN=Test code-signing CA" -extensions test_ca -config extensions.cnf 2>/dev/null
issue() {  # issue NAME SUBJECT EXTENSIONS
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" -config extensions.cnf 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" -days "$days" \
    -extfile extensions.cnf -extensions "$3" 2>/dev/null
  rm "$1.csr"
}
issue signer "/C=DE/O=$organisation/CN=$organisation" code_signing
issue tsa "/O=$organisation test CA/CN=Test time-stamping authority" time_stamping
rm ca.key ca.srl

openssl rand -hex 16 >signer.pass
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 -passout file:signer.pass
rm signer.key

cat >tsa.cnf <<CNF
[tsa]
default_tsa = tsa_config
[tsa_config]
dir = $PWD
serial = \$dir/tsa.serial
signer_cert = \$dir/tsa.pem
signer_key = \$dir/tsa.key
certs = \$dir/ca.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
echo 01 >tsa.serial
