#pragma once

#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string>

namespace testservice {

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using CertPtr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// The service's TLS identity: a server certificate for 127.0.0.1 / localhost and the authority
// that signed it, whose certificate clients are given to trust.
struct TlsIdentity {
    CertPtr caCert;
    CertPtr serverCert;
    KeyPtr serverKey;
};

// A fresh authority and server certificate (P-256 keys, SHA-256, valid for 30 days). Empty
// pointers on failure.
TlsIdentity MakeTlsIdentity();

// Reads a server certificate, its key and the authority's certificate from PEM files.
TlsIdentity LoadTlsIdentity(const std::string& certFile, const std::string& keyFile,
                            const std::string& caFile);

// The certificate in PEM form.
std::string ToPem(X509* cert);

} // namespace testservice
