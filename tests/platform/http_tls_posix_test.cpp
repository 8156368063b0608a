// Certificate checks, on POSIX only: Wine's Schannel accepts any server certificate, so under Wine
// this test would pass whatever the client did.
#include "platform/http.h"
#include "support/local_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace launcher::platform {
namespace {

using launcher::testing::LocalHttpServer;
using ::testing::HasSubstr;

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

TEST(HttpClientTls, SelfSignedCertificateIsRejected) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_RSA_gen(2048));
    ASSERT_TRUE(key);
    std::unique_ptr<X509, X509Free> cert(X509_new());
    ASSERT_TRUE(cert);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    ASSERT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);

    LocalHttpServer srv(cert.get(), key.get());
    srv.server().Get(
        "/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    srv.start();

    HttpClient client;
    HttpRequest req;
    req.url = srv.base_url() + "/x";
    auto r = client.get(req);
    ASSERT_FALSE(r) << "a self-signed certificate was accepted";
    EXPECT_THAT(r.error(), HasSubstr("certificate"));
}

} // namespace
} // namespace launcher::platform
