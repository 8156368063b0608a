// Certificate checks, on POSIX only: Wine's Schannel accepts any server certificate, so under Wine
// these tests would pass whatever the client did.
#include "platform/http.h"
#include "support/local_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <string>

namespace launcher::platform {
namespace {

using launcher::testing::LocalHttpServer;
using ::testing::HasSubstr;

// unique_ptr calls these deleters only for a non-null pointer, so each OpenSSL object is freed
// once, when the TestCertificate that holds it goes away.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// A self-signed certificate for 127.0.0.1, valid for an hour.
struct TestCertificate {
    // Both members are initialised before the constructor body runs, so the body can fill in the
    // certificate and sign it with the key at once.
    std::unique_ptr<EVP_PKEY, PkeyFree> key{EVP_RSA_gen(2048)};
    std::unique_ptr<X509, X509Free> cert{X509_new()};

    TestCertificate() {
        // The stored version counts from zero, so 2 means X.509 v3, the version that allows the
        // extension added below.
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equal to subject is what makes the certificate self-signed. The name pointer
        // belongs to the certificate and must not be freed here.
        X509_set_issuer_name(cert.get(), name);
        // An IP address in a URL is matched against the IP entries of this extension; a DNS entry
        // would not match it.
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(cert.get(), san, -1);
        // X509_add_ext stores a copy, so the original still has to be freed.
        X509_EXTENSION_free(san);
        // Signing comes last because the signature covers every field set above; a later change
        // would invalidate it.
        X509_sign(cert.get(), key.get(), EVP_sha256());
    }
    std::string pem() const {
        std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_X509(bio.get(), cert.get());
        char* data = nullptr;
        // data points into the BIO's own buffer and has no terminating NUL, so the text is copied
        // out by length before bio is freed.
        const long n = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(n));
    }
};

TEST(HttpClientTls, SelfSignedCertificateIsRejected) {
    TestCertificate tls;
    LocalHttpServer srv(tls.cert.get(), tls.key.get());
    srv.server().Get(
        "/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    srv.start();

    // This client is given no extra trusted certificate. The address and the dates are right, so
    // trust is the only thing missing.
    HttpClient client;
    HttpRequest req;
    req.url = srv.base_url() + "/x";
    auto r = client.get(req);
    ASSERT_FALSE(r) << "a self-signed certificate was accepted";
    // Checking the text keeps an unrelated failure, such as a refused connection, from passing as
    // a rejection.
    EXPECT_THAT(r.error(), HasSubstr("certificate"));
}

TEST(HttpClientTls, RedirectsFromHttpsStayOnHttps) {
    TestCertificate tls;
    LocalHttpServer secure(tls.cert.get(), tls.key.get());
    LocalHttpServer plain;
    // Atomic because the handler runs on a server thread while the test reads the count.
    std::atomic<int> plain_requests{0};
    plain.server().Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++plain_requests;
        res.set_content("plain", "text/plain");
    });
    // The redirect handlers call base_url() when a request arrives, which is after both servers
    // have started.
    plain.server().Get("/to-https", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(secure.base_url() + "/x");
    });
    secure.server().Get("/x", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    secure.server().Get("/to-https", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(secure.base_url() + "/x", 301);
    });
    secure.server().Get("/to-http", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain.base_url() + "/x");
    });
    secure.start();
    plain.start();

    HttpClientOptions options;
    // A self-signed certificate is its own root, so trusting this PEM is enough for the secure
    // server to be accepted.
    options.trusted_certificates_pem = tls.pem();
    HttpClient client(options);
    auto get = [&](const std::string& url) {
        HttpRequest req;
        req.url = url;
        req.total_timeout = std::chrono::seconds(20);
        return client.get(req);
    };
    auto followed = get(secure.base_url() + "/to-https");
    ASSERT_TRUE(followed) << followed.error();
    EXPECT_EQ(followed->body, "secure");
    auto upgraded = get(plain.base_url() + "/to-https");
    ASSERT_TRUE(upgraded) << upgraded.error();
    EXPECT_EQ(upgraded->body, "secure");

    auto refused = get(secure.base_url() + "/to-http");
    ASSERT_FALSE(refused) << "followed a redirect from https to http";
    EXPECT_THAT(refused.error(),
                HasSubstr("refused a redirect away from https (" + plain.base_url() + "/x)"));
    // Only the plain server's /x counts, so the upgrade through its /to-https leaves this at zero.
    // Zero here shows that the refusal came before the target was contacted.
    EXPECT_EQ(plain_requests.load(), 0);
}

} // namespace
} // namespace launcher::platform
