/*
 * Creates a small certificate hierarchy by calling the openssl program step by step, and points
 * OpenSSL's trust at it through the environment. The authority must exist before the server's
 * request can be signed, and the extension file must be written before that signing too. The
 * self-signed pair depends on neither.
 */
#include "BrevantoPrintServer/testsupport/TestCertificates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/process/Process.h"

namespace brevanto::server::testsupport {

namespace {

void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    process::RunOptions o;
    o.timeLimit = std::chrono::seconds(60);
    auto r = process::run(argv, o);
    // This leaves openssl() alone, so the later steps still run, but the test is already marked as
    // failed. The message is the program's error output, or the reason it could not be run.
    ASSERT_TRUE(r && r->succeeded()) << (r ? r->errorOutput : r.error().message);
}

} // namespace

TestCertificates makeTestCertificates(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    TestCertificates c{folder / "ca.crt", folder / "signed", folder / "self-signed"};
    fs::create_directories(c.signedKeys);
    fs::create_directories(c.selfSignedKeys);
    const std::string caKey = (folder / "ca.key").string(), csr = (folder / "server.csr").string();
    const std::string ext = (folder / "server.ext").string();
    // -nodes leaves the key unencrypted, so no step stops to ask for a passphrase.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", c.authority.string(), "-days",
             "2", "-subj", "/CN=Brevanto Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", (c.signedKeys / "localhost.key").string(), "-out", csr,
             "-subj", "/CN=localhost"});
    // Signing a request does not carry over its extensions by default, so the names that clients
    // match against the host are given in this file.
    EXPECT_TRUE(files::atomicWrite(ext, "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                        "extendedKeyUsage=serverAuth\n"));
    openssl({"x509", "-req", "-in", csr, "-CA", c.authority.string(), "-CAkey", caKey, "-CAcreateserial", "-out",
             (c.signedKeys / "localhost.crt").string(), "-days", "2", "-extfile", ext});
    // The names are the same as in the signed certificate, so a client that trusts the authority
    // refuses this one for its issuer and not for its host.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (c.selfSignedKeys / "localhost.key").string(),
             "-out", (c.selfSignedKeys / "localhost.crt").string(), "-days", "2", "-subj", "/CN=localhost", "-addext",
             "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    return c;
}

// The variable holds for the whole process, and OpenSSL reads it when a context loads its default
// trust paths, so this object must exist before then.
TrustOnly::TrustOnly(const std::filesystem::path& authority) { ::setenv("SSL_CERT_FILE", authority.c_str(), 1); }
TrustOnly::~TrustOnly() { ::unsetenv("SSL_CERT_FILE"); }

} // namespace brevanto::server::testsupport
