// The Email tab's state against the real parts: the account list in
// printers.json, passwords in gnome-keyring on a private session bus, and the
// test message through curl to aiosmtpd on loopback (plain with AUTH, STARTTLS
// with a certificate authority made for the test, and with no server at all).
#include <QSignalSpy>
#include <QtTest>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/testsupport/SMTPTestServer.h"
#include "BrevantoPrintServer/testsupport/TestCertificates.h"
#include "BrevantoPrintUtility/settings/EmailSettingsController.h"
#include "BrevantoPrintUtility/settings/tests/SettingsTestSupport.h"
#include "platform/testing/PrivateKeyring.h"
#include "shared-model/EmailCredentials.h"

using namespace brevanto::utility;
using brevanto::model::EmailAccount;
using brevanto::model::EmailCredentials;
using brevanto::server::testsupport::SMTPTestServer;
using Security = EmailAccount::Security;

// Each test drives a fresh controller through loading, draft edits and a save or send, then checks
// the outcome outside it: the document through stored(), the password through EmailCredentials,
// the message through SMTPTestServer. The home directory and the keyring are made once in
// initTestCase and shared; init() clears the first before each test but leaves the second alone. A
// send finishes in the background, so waitForTest() has to come between sendTestEmail() and
// reading testResult().
class EmailSettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SettingsTestHome> home_;
    // Not emptied between tests, so passwords are looked up by the id of the account the test
    // itself made.
    std::unique_ptr<brevanto::test::PrivateKeyring> keyring_;

    // Loads the accounts at once, so a test that wants a particular document on disk has to write
    // it before calling this.
    std::unique_ptr<EmailSettingsController> controller() {
        auto c = std::make_unique<EmailSettingsController>(home_->store());
        c->loadEmailAccounts();
        return c;
    }
    // A complete new account in the editor.
    void fillNew(EmailSettingsController& c, const std::string& host, std::int64_t port, Security security) {
        // The draft has to be open before editDraft can fill it. The username stays unset here;
        // tests that log in add it with a second editDraft.
        c.beginNewAccount();
        c.editDraft([&](EmailAccount& a) {
            a.name = "Shop";
            a.host = host;
            a.port = port;
            a.security = security;
            a.fromAddress = "labels@shop.test";
        });
    }
    // Goes to the document rather than the controller's own list, so it shows what a save really
    // wrote. The result is a copy: fetch it again after another save.
    std::vector<EmailAccount> stored() { return home_->document().emailAccounts; }
    // Keeps the event loop running while it polls, for up to a minute. On a timeout the macro
    // records the failure and returns from this helper only, so the calling test goes on to its
    // next check.
    void waitForTest(EmailSettingsController& c) { QTRY_VERIFY_WITH_TIMEOUT(!c.testing(), 60000); }

private Q_SLOTS:
    void initTestCase() {
        home_ = std::make_unique<test::SettingsTestHome>();
        keyring_ = std::make_unique<brevanto::test::PrivateKeyring>();
        // A failure here makes Qt Test skip the test functions, so none of them runs without a
        // keyring.
        QVERIFY2(keyring_->running(), keyring_->failure().c_str());
    }
    void init() {
        // The language is shared by the whole process. A test that fails while German is set
        // returns before switching back, and this keeps the English comparisons of the next one
        // valid.
        test::resetTranslator();
        home_->clear();
    }

    void emptyListThenANewAccountsRules() {
        auto c = controller();
        QVERIFY(c->accounts().empty());
        QVERIFY(!c->draft());
        c->beginNewAccount();
        QVERIFY(c->draftIsNew());
        QCOMPARE(c->draft()->port, std::int64_t(587));
        QCOMPARE(c->draft()->security, Security::starttls);
        // The id exists before the first save, which lets other tests note it while the draft is
        // still open.
        QCOMPARE(c->draft()->id.size(), std::size_t(36));
        QVERIFY(!c->canSave());
        // From here each step leaves one thing wrong: a blank host with a good address, then port
        // 0, then an address with no @. The last step mends the address, and "a@b" is enough, with
        // no dot asked for.
        c->editDraft([](EmailAccount& a) { a.host = "  "; a.fromAddress = "a@b"; });
        QVERIFY(!c->canSave());
        c->editDraft([](EmailAccount& a) { a.host = "smtp.test"; a.port = 0; });
        QVERIFY(!c->canSave());
        c->editDraft([](EmailAccount& a) { a.port = 2525; a.fromAddress = "nobody"; });
        QVERIFY(!c->canSave());
        c->editDraft([](EmailAccount& a) { a.fromAddress = "a@b"; });
        // No step has set a name or a username, so a save does not depend on the user giving
        // either.
        QVERIFY(c->canSave());
        // "Send Test" wants a test address too, even a blank one.
        QVERIFY(!c->canSendTest());
        // The blank passes this check and is reported by the send instead, as
        // aWrongPasswordAndABlankAddressAreReported shows.
        c->setTestAddress(QStringLiteral(" "));
        QVERIFY(c->canSendTest());
    }

    void securityTilesMoveOnlyStandardPorts() {
        auto c = controller();
        c->beginNewAccount();
        const auto& choices = EmailSettingsController::securityChoices();
        // The new draft starts at 587, a tile's own port, so the port follows the tile: 587 to 465
        // here, then 465 to 25.
        c->chooseSecurity(choices[1].security, choices[1].port);
        QCOMPARE(c->draft()->port, std::int64_t(465));
        QCOMPARE(c->draft()->security, Security::ssl);
        c->chooseSecurity(choices[2].security, choices[2].port);
        QCOMPARE(c->draft()->port, std::int64_t(25));
        // 2525 belongs to no tile, so it counts as the user's own and stays through every choice
        // while the security still changes.
        c->editDraft([](EmailAccount& a) { a.port = 2525; });
        for (const auto& choice : choices) {
            c->chooseSecurity(choice.security, choice.port);
            QCOMPARE(c->draft()->port, std::int64_t(2525));
            QCOMPARE(c->draft()->security, choice.security);
        }
    }

    void providerPresets() {
        const auto& presets = EmailSettingsController::presets();
        QCOMPARE(presets.size(), std::size_t(4));
        // The presets are used by index below, so their order matters to this test.
        QCOMPARE(presets[3].id, QStringLiteral("Yahoo Mail"));
        auto c = controller();
        c->beginNewAccount();
        // The user's login and sender are filled in first to show that a preset leaves them alone;
        // the name is left for the preset to fill.
        c->editDraft([](EmailAccount& a) { a.username = "ann"; a.fromAddress = "ann@x.test"; });
        c->applyProviderPreset(presets[3]);
        QCOMPARE(c->draft()->port, std::int64_t(465));
        QCOMPARE(c->draft()->security, Security::ssl);
        QCOMPARE(c->draft()->name, std::string("Yahoo Mail"));
        QCOMPARE(c->draft()->username, std::string("ann"));
        QCOMPARE(c->draft()->fromAddress, std::string("ann@x.test"));
        // A preset fills the name only if it is empty. One blank is enough to keep it, while the
        // host is replaced regardless.
        c->editDraft([](EmailAccount& a) { a.name = " "; });
        c->applyProviderPreset(presets[1]);
        QCOMPARE(c->draft()->name, std::string(" ")); // blanks are a name
        QCOMPARE(QString::fromStdString(c->draft()->host), presets[1].host);
    }

    void savingTrimsAppendsAndKeepsPositions() {
        auto c = controller();
        // The blanks and tabs around the host and address go when the account is saved. The name
        // keeps its blanks in the document, and displayName() trims them for show.
        fillNew(*c, " \tsmtp.one.test ", 587, Security::starttls);
        c->editDraft([](EmailAccount& a) { a.name = " Shop "; a.fromAddress = " a@one.test\t"; });
        c->saveEmailAccount();
        fillNew(*c, "smtp.two.test", 587, Security::starttls);
        c->saveEmailAccount();
        QVERIFY(!c->draft());
        auto accounts = stored();
        QCOMPARE(accounts.size(), std::size_t(2));
        QCOMPARE(accounts[0].host, std::string("smtp.one.test"));
        QCOMPARE(accounts[0].fromAddress, std::string("a@one.test"));
        QCOMPARE(accounts[0].name, std::string(" Shop ")); // as typed
        QCOMPARE(accounts[0].displayName(), std::string("Shop"));
        QCOMPARE(accounts[1].host, std::string("smtp.two.test"));
        // Editing finds the account by id and saves it back to the same place: still two accounts,
        // with the changed one at index 0.
        c->beginEditAccount(accounts[0].id);
        QVERIFY(!c->draftIsNew());
        c->editDraft([](EmailAccount& a) { a.host = "smtp.first.test"; });
        c->saveEmailAccount();
        accounts = stored();
        QCOMPARE(accounts.size(), std::size_t(2));
        QCOMPARE(accounts[0].host, std::string("smtp.first.test"));
    }

    void passwordsLiveInTheKeyring() {
        auto c = controller();
        fillNew(*c, "smtp.test", 587, Security::starttls);
        // Taken before the save, because a successful save closes the draft.
        const std::string id = c->draft()->id;
        // The quotes and the blank must come back unchanged, so this also covers characters that
        // quoting could spoil.
        c->setDraftPassword(QStringLiteral("s3cret \"quoted\""));
        c->saveEmailAccount();
        QVERIFY(!c->saveFailed());
        QCOMPARE(EmailCredentials::loadCredentials(id), std::optional<std::string>("s3cret \"quoted\""));
        // Never in the document.
        QVERIFY(home_->bytes().find("s3cret") == std::string::npos);
        // Opening the editor again fetches the password from the keyring, since the document does
        // not hold it.
        c->beginEditAccount(id);
        QCOMPARE(c->draftPassword(), QStringLiteral("s3cret \"quoted\""));
        c->setDraftPassword(QStringLiteral("second"));
        c->saveEmailAccount();
        QCOMPARE(EmailCredentials::loadCredentials(id), std::optional<std::string>("second"));
        c->beginEditAccount(id);
        // Saving an empty password removes the keyring entry: the lookup then finds nothing at
        // all, not an empty string.
        c->setDraftPassword(QString());
        c->saveEmailAccount();
        QVERIFY(!EmailCredentials::loadCredentials(id));
        c->beginEditAccount(id);
        QCOMPARE(c->draftPassword(), QString());
    }

    void deletingClosesOnlyItsOwnEditor() {
        auto c = controller();
        fillNew(*c, "smtp.a.test", 587, Security::starttls);
        const std::string a = c->draft()->id;
        c->setDraftPassword(QStringLiteral("pw"));
        c->saveEmailAccount();
        fillNew(*c, "smtp.b.test", 587, Security::starttls);
        const std::string b = c->draft()->id;
        c->saveEmailAccount();
        // The editor is open on b while a is deleted, so closing it here would lose edits to an
        // account that still exists.
        c->beginEditAccount(b);
        c->deleteEmailAccount(a);
        QVERIFY(c->draft()); // another account's editor stays
        // Deleting an account takes its password out of the keyring too. Account b never had one,
        // and its deletion below works all the same.
        QVERIFY(!EmailCredentials::loadCredentials(a));
        QCOMPARE(stored().size(), std::size_t(1));
        c->deleteEmailAccount(b);
        QVERIFY(!c->draft());
        QVERIFY(stored().empty());
    }

    void cancelKeepsTheTestAddress() {
        auto c = controller();
        fillNew(*c, "smtp.test", 587, Security::starttls);
        // The test address belongs to the controller and not to the draft, so dropping the draft
        // does not lose it.
        c->setTestAddress(QStringLiteral("me@x.test"));
        c->cancelAccountEdit();
        QVERIFY(!c->draft());
        QVERIFY(stored().empty());
        c->beginNewAccount();
        QCOMPARE(c->testAddress(), QStringLiteral("me@x.test"));
    }

    void theWarningForALoginWithoutSecurity() {
        auto c = controller();
        fillNew(*c, "smtp.test", 25, Security::none);
        // No encryption alone is no reason to warn: without a username there is no login to
        // expose. The warning needs both, and either change takes it away.
        QVERIFY(!c->sendsLoginInClear());
        c->editDraft([](EmailAccount& a) { a.username = "ann"; });
        QVERIFY(c->sendsLoginInClear());
        c->chooseSecurity(Security::starttls, 587);
        QVERIFY(!c->sendsLoginInClear());
    }

    void aTestMessageWithAuthReachesTheServer() {
        SMTPTestServer server("plain", SMTPTestServer::Login{"ann", "pa55word"});
        QVERIFY(server.port() > 0);
        auto c = controller();
        fillNew(*c, "127.0.0.1", server.port(), Security::none);
        // Unsaved values and the password as typed.
        c->editDraft([](EmailAccount& a) { a.username = "ann"; });
        c->setDraftPassword(QStringLiteral("pa55word"));
        c->setTestAddress(QStringLiteral("desk@shop.test"));
        QSignalSpy status(c.get(), &EmailSettingsController::statusChanged);
        c->sendTestEmail();
        // The send is still under way when sendTestEmail() returns, and a second one is barred
        // until it ends. The result comes in while waitForTest() runs the event loop.
        QVERIFY(c->testing());
        QVERIFY(!c->canSendTest());
        waitForTest(*c);
        QCOMPARE(c->testResult().value_or(QString()), QStringLiteral("Test email sent."));
        QVERIFY(server.waitForMessage(1));
        const auto message = server.parsed(1, home_->path() / "attachment");
        QVERIFY(message);
        QCOMPARE((*message)["subject"].get<std::string>(), std::string("Brevanto Print Colour test email"));
        QCOMPARE(server.envelope(1)["rcpt_tos"][0].get<std::string>(), std::string("desk@shop.test"));
        QVERIFY(stored().empty()); // a test saves nothing
    }

    void aWrongPasswordAndABlankAddressAreReported() {
        SMTPTestServer server("plain", SMTPTestServer::Login{"ann", "right"});
        QVERIFY(server.port() > 0);
        auto c = controller();
        fillNew(*c, "127.0.0.1", server.port(), Security::none);
        c->editDraft([](EmailAccount& a) { a.username = "ann"; });
        c->setDraftPassword(QStringLiteral("wrong"));
        c->setTestAddress(QStringLiteral("desk@shop.test"));
        c->sendTestEmail();
        waitForTest(*c);
        // What curl said, as the sentence of what went wrong with its words
        // after it, in the interface language.
        QVERIFY2(c->testResult().value_or(QString()).startsWith(QStringLiteral("The mail server refused the login: ")),
                 qPrintable(c->testResult().value_or(QString())));
        // The draft is unchanged, so the second send fails in the same way and only the language
        // of the sentence differs.
        brevanto::localisation::Translator::setLanguage(brevanto::localisation::AppLanguage::german);
        c->sendTestEmail();
        waitForTest(*c);
        QVERIFY2(c->testResult().value_or(QString()).startsWith(
                     QString::fromUtf8("Der Mailserver hat die Anmeldung abgelehnt: ")),
                 qPrintable(c->testResult().value_or(QString())));
        brevanto::localisation::Translator::setLanguage(brevanto::localisation::AppLanguage::english);
        // The password is still wrong, yet the answer is about the recipient: a blank address is
        // reported ahead of any refused login.
        c->setTestAddress(QStringLiteral(" "));
        c->sendTestEmail();
        waitForTest(*c);
        QCOMPARE(c->testResult().value_or(QString()), QStringLiteral("No recipient is set."));
    }

    void aTestOverSTARTTLSTrustsTheTestAuthority() {
        // Declared before the server so that it is destroyed after it, and the certificate files
        // last as long as the server may need them.
        brevanto::test::TempDir certs;
        const auto keys = brevanto::server::testsupport::makeTestCertificates(certs.path());
        // curl takes its trusted authorities from this variable, so it has to be set before the
        // send and stay set until the result is in.
        brevanto::test::ScopedEnv trust("CURL_CA_BUNDLE", keys.authority.string());
        SMTPTestServer server("starttls", SMTPTestServer::Login{"ann", "pw"}, keys.signedKeys);
        QVERIFY(server.port() > 0);
        auto c = controller();
        fillNew(*c, "localhost", server.port(), Security::starttls);
        c->editDraft([](EmailAccount& a) { a.username = "ann"; });
        c->setDraftPassword(QStringLiteral("pw"));
        c->setTestAddress(QStringLiteral("desk@shop.test"));
        c->sendTestEmail();
        waitForTest(*c);
        QCOMPARE(c->testResult().value_or(QString()), QStringLiteral("Test email sent."));
        QVERIFY(server.waitForMessage(1));
    }

    void theOutcomeOutlivesTheEditor() {
        // Nothing listens on this port: the send fails, after the editor closed.
        auto c = controller();
        fillNew(*c, "127.0.0.1", 9, Security::none);
        c->setTestAddress(QStringLiteral("desk@shop.test"));
        c->sendTestEmail();
        // Closing the editor neither stops the send nor drops its result: testing() stays true,
        // and the failure is still there to read afterwards.
        c->cancelAccountEdit();
        QVERIFY(c->testing());
        waitForTest(*c);
        QVERIFY2(c->testResult().value_or(QString()).startsWith(QString::fromUtf8("Couldn’t connect to the mail server: ")),
                 qPrintable(c->testResult().value_or(QString())));
    }

    void anUndecodableDocumentIsNeverReplaced() {
        // Written before controller() so that loading already meets the bad document. The save
        // below must then report a problem and leave the bytes exactly as they are.
        home_->writeBytes(test::undecodableDocument);
        auto c = controller();
        fillNew(*c, "smtp.test", 587, Security::starttls);
        c->saveEmailAccount();
        QVERIFY(!c->documentProblem().isEmpty());
        QCOMPARE(home_->bytes(), test::undecodableDocument);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included below for the
// test to link.
QTEST_MAIN(EmailSettingsTest)
#include "tst_EmailSettings.moc"
