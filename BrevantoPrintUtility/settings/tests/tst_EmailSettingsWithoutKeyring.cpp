// A keyring that cannot be reached refuses the password: the account is in
// the list and the document all the same, and the editor stays open with the
// red message. Its own process, whose session bus leads nowhere.
#include <QtTest>

#include "BrevantoPrintUtility/settings/EmailSettingsController.h"
#include "BrevantoPrintUtility/settings/tests/SettingsTestSupport.h"

using namespace brevanto::utility;
using brevanto::model::EmailAccount;

class EmailWithoutKeyringTest : public QObject {
    Q_OBJECT
    std::unique_ptr<brevanto::test::ScopedEnv> bus_;
    std::unique_ptr<test::SettingsTestHome> home_;

private Q_SLOTS:
    void initTestCase() {
        home_ = std::make_unique<test::SettingsTestHome>();
        bus_ = std::make_unique<brevanto::test::ScopedEnv>(
            "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home_->path() / "no-bus").string());
        test::resetTranslator();
    }

    void aRefusedPasswordKeepsTheEditorOpen() {
        EmailSettingsController c(home_->store());
        c.loadEmailAccounts();
        c.beginNewAccount();
        c.editDraft([](EmailAccount& a) {
            a.host = "smtp.test";
            a.fromAddress = "a@b.test";
        });
        c.setDraftPassword(QStringLiteral("secret"));
        c.saveEmailAccount();
        QVERIFY(c.saveFailed());
        QVERIFY(c.draft());
        QVERIFY(c.draftIsNew());
        QCOMPARE(c.accounts().size(), std::size_t(1));
        QCOMPARE(home_->document().emailAccounts.size(), std::size_t(1));
        // Never written anywhere instead.
        QVERIFY(home_->bytes().find("secret") == std::string::npos);
        // Saving again replaces the entry rather than adding a second.
        c.saveEmailAccount();
        QCOMPARE(home_->document().emailAccounts.size(), std::size_t(1));
        // An empty password needs no keyring.
        c.setDraftPassword(QString());
        c.saveEmailAccount();
        QVERIFY(!c.saveFailed());
        QVERIFY(!c.draft());
    }
};

QTEST_MAIN(EmailWithoutKeyringTest)
#include "tst_EmailSettingsWithoutKeyring.moc"
