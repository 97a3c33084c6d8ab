#pragma once
// A certificate authority of the test's own, made with openssl, and server
// keys: one signed by it for "localhost" and 127.0.0.1, and one that signs
// itself. Clients trust the authority for the test only, through
// SSL_CERT_FILE.
#include <filesystem>

namespace brevanto::server::testsupport {

struct TestCertificates {
    std::filesystem::path authority;  // ca.crt, the file SSL_CERT_FILE names
    std::filesystem::path signedKeys; // localhost.crt and localhost.key, signed by it
    std::filesystem::path selfSignedKeys;
};

// Made in `folder`; fails the calling test when openssl fails.
TestCertificates makeTestCertificates(const std::filesystem::path& folder);

// Sets SSL_CERT_FILE for as long as it lives.
class TrustOnly {
public:
    explicit TrustOnly(const std::filesystem::path& authority);
    ~TrustOnly();
    TrustOnly(const TrustOnly&) = delete;
    TrustOnly& operator=(const TrustOnly&) = delete;
};

} // namespace brevanto::server::testsupport
