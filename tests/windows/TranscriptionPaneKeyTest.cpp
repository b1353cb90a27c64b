// The API key section against the test session's real keyring and a local stand-in for the
// OpenAI host.

#include "ModelsFixture.h"
#include "TranscriptionPane.h"
#include "WindowsTestSupport.h"
#include "engine/KeychainService.h"
#include "engine/OpenAIAPI.h"
#include "engine/Settings.h"
#include "platform/SecretServiceKeychain.h"
#include "support/LocalHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using KeyCase = PreferencesKeyValidationState::Case;

namespace {

const QByteArray modelsPath = "/v1/models";

class TranscriptionPaneKeyTest : public ::testing::Test {
protected:
    TranscriptionPaneKeyTest()
    {
        keychain.deleteItem(KeychainAccount::openAIAPIKey());
        server.route("GET", modelsPath, ScriptedReply::json(200, R"({"data":[]})"));
    }
    ~TranscriptionPaneKeyTest() override
    {
        pane.reset();
        keychain.deleteItem(KeychainAccount::openAIAPIKey());
    }

    // The pane as the Transcription tab shows it.
    void show()
    {
        pane = std::make_unique<TranscriptionPane>();
        pane->resize(500, 360);
        pane->show();
    }
    std::optional<QString> stored() const { return keychain.read(KeychainAccount::openAIAPIKey()); }
    QString status() const { return pane->findChild<QLabel *>(u"apiKeyStatus"_s)->text(); }
    QToolButton *pencil() const { return pane->findChild<QToolButton *>(u"apiKeyPencil"_s); }
    QLineEdit *masked() const { return pane->findChild<QLineEdit *>(u"apiKeyMasked"_s); }
    QPlainTextEdit *plain() const { return pane->findChild<QPlainTextEdit *>(u"apiKeyPlain"_s); }
    bool settled() const { return pane->keyState().stateCase != KeyCase::checking; }
    QByteArray lastBearer() const { return server.requests().back().header("Authorization"); }

    void type(const QString &text)
    {
        pencilIfLocked();
        if (pane->keyVisible()) {
            plain()->selectAll();
            QTest::keyClicks(plain(), text);
        } else {
            masked()->selectAll();
            QTest::keyClicks(masked(), text);
        }
    }
    void pencilIfLocked()
    {
        if (!pane->keyEditing())
            pencil()->click();
    }

    SecretServiceKeychain keyring;
    Shared<SecretStore>::Override useKeyring{keyring};
    ScopedPreferencesState state;
    ScopedModelManager models;
    LocalHttpServer server;
    ScopedEnvironment baseURL{openai::baseURLVariable, server.baseUrl().toEncoded()};
    KeychainService keychain;
    std::unique_ptr<TranscriptionPane> pane;
};

TEST_F(TranscriptionPaneKeyTest, NoStoredKeyIsReadyForInputWithoutARequest)
{
    show();
    EXPECT_TRUE(pane->keyEditing());
    EXPECT_FALSE(pane->keyVisible());
    EXPECT_TRUE(masked()->isVisible());
    EXPECT_TRUE(masked()->isEnabled());
    EXPECT_EQ(masked()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(masked()->placeholderText(), u"sk-proj-…"_s);
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::idle());
    EXPECT_EQ(status(), u"Not saved"_s);
    EXPECT_EQ(pencil()->toolTip(), u"Finish editing"_s);
    // A check started would show as checking, or, once answered, have been recorded.
    drainEvents();
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::idle());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TranscriptionPaneKeyTest, AStoredKeyIsCheckedEachTimeThePaneShows)
{
    keychain.save(KeychainAccount::openAIAPIKey(), u"  sk-stored\n"_s);
    show();
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::checking());
    EXPECT_EQ(status(), u"Checking saved key…"_s);
    EXPECT_FALSE(pencil()->isEnabled());
    EXPECT_FALSE(pane->keyEditing());
    EXPECT_EQ(pane->apiKeyInput(), u"sk-stored"_s);
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(lastBearer(), "Bearer sk-stored");
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::valid());
    EXPECT_EQ(status(), u"Stored in keyring"_s);
    EXPECT_TRUE(pencil()->isEnabled());
    EXPECT_EQ(pencil()->toolTip(), u"Edit key"_s);
    EXPECT_FALSE(masked()->isEnabled());

    // Shown again (the tab switched back): an unsaved edit is dropped and the key checked anew.
    pencil()->click();
    EXPECT_TRUE(pane->keyVisible());
    EXPECT_TRUE(plain()->isEnabled());
    QTest::keyClicks(plain(), u"-half-typed"_s);
    pane->hide();
    pane->show();
    EXPECT_EQ(pane->apiKeyInput(), u"sk-stored"_s);
    EXPECT_FALSE(pane->keyEditing());
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(TranscriptionPaneKeyTest, ARejectedStoredKeyStaysStoredAndLocked)
{
    server.route("GET", modelsPath,
                 ScriptedReply::json(401, R"({"error":{"message":"Incorrect API key <b>x</b>"}})"));
    keychain.save(KeychainAccount::openAIAPIKey(), u"sk-old"_s);
    show();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::invalid(u"Incorrect API key <b>x</b>"_s));
    const auto *label = pane->findChild<QLabel *>(u"apiKeyStatus"_s);
    EXPECT_EQ(label->text(), u"Incorrect API key <b>x</b>"_s);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(pane->apiKeyStored());
    EXPECT_FALSE(pane->keyEditing());
    EXPECT_EQ(stored(), u"sk-old"_s);
}

TEST_F(TranscriptionPaneKeyTest, SavingChecksTheTrimmedKeyThenStoresIt)
{
    show();
    const double before = double(QDateTime::currentSecsSinceEpoch());
    type(u"  sk-new-key  "_s);
    QTest::keyClick(masked(), Qt::Key_Return);
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::checking());
    EXPECT_FALSE(pencil()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(lastBearer(), "Bearer sk-new-key");
    EXPECT_EQ(stored(), u"sk-new-key"_s);
    EXPECT_EQ(pane->apiKeyInput(), u"sk-new-key"_s);
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::valid());
    EXPECT_FALSE(pane->keyEditing());
    EXPECT_GE(Settings::apiKeySavedAt.read(), before);
    EXPECT_TRUE(status().startsWith(u"Saved "_s));
}

TEST_F(TranscriptionPaneKeyTest, ARejectedTypedKeyLeavesTheStoredOneInUse)
{
    keychain.save(KeychainAccount::openAIAPIKey(), u"sk-good"_s);
    show();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    server.route("GET", modelsPath, ScriptedReply::with(401, {}));
    type(u"sk-typo"_s);
    pencil()->click();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(pane->keyState().stateCase, KeyCase::invalid);
    EXPECT_EQ(pane->keyState().message, u"OpenAI rejected this key. Copy a valid API key and try again."_s);
    EXPECT_EQ(stored(), u"sk-good"_s);
    EXPECT_EQ(pane->apiKeyInput(), u"sk-typo"_s);
    EXPECT_TRUE(pane->keyEditing());
    EXPECT_TRUE(pane->keyVisible());
    EXPECT_EQ(pencil()->toolTip(), u"Finish editing"_s);
}

TEST_F(TranscriptionPaneKeyTest, SavingAnEmptyFieldDeletesTheKey)
{
    keychain.save(KeychainAccount::openAIAPIKey(), u"sk-going"_s);
    Settings::apiKeySavedAt.write(1700000000.0);
    show();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    type(u"   "_s);
    pencil()->click();
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(Settings::apiKeySavedAt.read(), 0.0);
    EXPECT_EQ(pane->apiKeyInput(), QString());
    EXPECT_TRUE(pane->keyEditing());
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::idle());
    EXPECT_EQ(status(), u"Not saved"_s);
}

TEST_F(TranscriptionPaneKeyTest, TheEyeSwitchesTheDisplayOfALockedKey)
{
    keychain.save(KeychainAccount::openAIAPIKey(), u"sk-seen"_s);
    show();
    auto *eye = pane->findChild<QToolButton *>(u"apiKeyEye"_s);
    EXPECT_EQ(eye->toolTip(), u"Show key"_s);
    eye->click();
    EXPECT_TRUE(plain()->isVisible());
    EXPECT_EQ(plain()->toPlainText(), u"sk-seen"_s);
    EXPECT_FALSE(pane->keyEditing());
    EXPECT_EQ(eye->toolTip(), u"Hide key"_s);
    eye->click();
    EXPECT_TRUE(masked()->isVisible());
}

TEST_F(TranscriptionPaneKeyTest, ALateCheckOfADeletedKeyDoesNotTurnTheStatusGreen)
{
    server.route("GET", modelsPath, ScriptedReply::slowBody(200, R"({"data":[]})", 4, 100ms));
    keychain.save(KeychainAccount::openAIAPIKey(), u"sk-doomed"_s);
    show();
    ASSERT_TRUE(server.waitForRequests(1));
    // Deleted elsewhere (onboarding, say) while the check runs; the tab is shown again.
    keychain.deleteItem(KeychainAccount::openAIAPIKey());
    pane->hide();
    pane->show();
    ASSERT_EQ(pane->keyState(), PreferencesKeyValidationState::idle());
    spinFor(1500ms);
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::idle());
    EXPECT_EQ(status(), u"Not saved"_s);
    EXPECT_FALSE(pane->apiKeyStored());
}

TEST_F(TranscriptionPaneKeyTest, TwoQuickSavesNeverLeaveTheOlderKeyStored)
{
    // The first key's answer comes slowly, the second's at once.
    server.route("GET", modelsPath, [](const RecordedRequest &request) {
        if (request.header("Authorization") == "Bearer sk-first")
            return ScriptedReply::slowBody(200, R"({"data":[]})", 4, 100ms);
        return ScriptedReply::json(200, R"({"data":[]})");
    });
    show();
    type(u"sk-first"_s);
    QTest::keyClick(masked(), Qt::Key_Return);
    type(u"sk-second"_s);
    QTest::keyClick(masked(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return stored() == u"sk-second"_s; }));
    ASSERT_TRUE(server.waitForRequests(2));
    spinFor(1500ms);
    EXPECT_EQ(stored(), u"sk-second"_s);
    EXPECT_EQ(pane->apiKeyInput(), u"sk-second"_s);
    EXPECT_EQ(pane->keyState(), PreferencesKeyValidationState::valid());
}

TEST(TranscriptionPaneCaptionTest, SavedTimeInTheLocaleShortFormats)
{
    const QDateTime moment(QDate(2024, 1, 2), QTime(15, 4));
    const double seconds = double(moment.toSecsSinceEpoch());
    const QString english = TranscriptionPane::savedKeyCaption(seconds, QLocale(u"en_US"_s));
    EXPECT_TRUE(english.startsWith(u"Saved 1/2/24"_s)) << english.toStdString();
    EXPECT_TRUE(english.contains(u"3:04"_s)) << english.toStdString();
    const QString german = TranscriptionPane::savedKeyCaption(seconds, QLocale(u"de_DE"_s));
    EXPECT_EQ(german, u"Saved 02.01.24 15:04"_s);
    for (double none : {0.0, -5.0, std::nan("")})
        EXPECT_EQ(TranscriptionPane::savedKeyCaption(none, QLocale(u"de_DE"_s)), u"Stored in keyring"_s);
}

} // namespace
