#include "tls_identity.h"

#include <cstdio>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace testservice {

namespace {

KeyPtr MakeKey() {
    // EVP_EC_gen returns null on failure, which leaves the KeyPtr empty for the caller to check.
    return KeyPtr(EVP_EC_gen("P-256"));
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer certificate in the context is what lets authority_key_identifier copy the
    // issuer's subject key id; "hash" for the subject key id reads the certificate's public key,
    // so set_pubkey must already have run.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) {
        return false;
    }
    // X509_add_ext stores its own copy, so the local extension is freed whether or not the add
    // succeeded.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

CertPtr MakeCert(const char* commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey) {
    CertPtr cert(X509_new());
    if (!cert) {
        return nullptr;
    }
    // Version value 2 means X.509 v3, the version that carries extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 128-bit random serial a positive DER integer.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // notBefore is set an hour in the past, so a client clock up to an hour behind still accepts
    // the certificate; notAfter is 30 × 24 × 3600 = 2592000 seconds ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Lumidesk test service"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A null issuer means the certificate is self-signed. Its own name becomes the issuer name and
    // it is the extension context, and the caller passes the subject key as issuerKey.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (!issuer) {
        ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        // The server certificate is marked as not an authority and limited to server
        // authentication. keyid:always requires the issuer to carry a subject key identifier,
        // which the authority branch adds.
        ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
             AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
             AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because any later change to the certificate would invalidate the
    // signature. Returning nullptr frees the certificate through CertPtr.
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) {
        return nullptr;
    }
    return cert;
}

} // namespace

TlsIdentity MakeTlsIdentity() {
    TlsIdentity id;
    KeyPtr caKey = MakeKey();
    KeyPtr serverKey = MakeKey();
    // The early returns leave id empty, and the unique pointers free whatever keys were made.
    if (!caKey || !serverKey) {
        return id;
    }
    CertPtr ca = MakeCert("Lumidesk Test Service CA", caKey.get(), nullptr, caKey.get());
    if (!ca) {
        return id;
    }
    CertPtr server = MakeCert("localhost", serverKey.get(), ca.get(), caKey.get());
    if (!server) {
        return id;
    }
    // The fields are filled only after every step succeeded, so callers get all three items or
    // none.
    id.caCert = std::move(ca);
    id.serverCert = std::move(server);
    id.serverKey = std::move(serverKey);
    return id;
}

TlsIdentity LoadTlsIdentity(const std::string& certFile, const std::string& keyFile,
                            const std::string& caFile) {
    TlsIdentity id;
    // The result is empty when the file cannot be opened or holds no readable PEM certificate.
    auto readCert = [](const std::string& path) {
        CertPtr cert;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            cert.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
            std::fclose(f);
        }
        return cert;
    };
    id.serverCert = readCert(certFile);
    id.caCert = readCert(caFile);
    if (FILE* f = std::fopen(keyFile.c_str(), "r")) {
        id.serverKey.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
        std::fclose(f);
    }
    return id;
}

std::string ToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string pem;
    if (bio && PEM_write_bio_X509(bio, cert) == 1) {
        char* data = nullptr;
        // The data pointer refers to the BIO's own buffer, so it is copied into the string before
        // BIO_free. On failure the result is an empty string.
        const long n = BIO_get_mem_data(bio, &data);
        pem.assign(data, static_cast<std::size_t>(n));
    }
    BIO_free(bio);
    return pem;
}

} // namespace testservice
