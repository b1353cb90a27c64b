// The API key section against the test session's real keyring and a local stand-in for the
// OpenAI host.

#include "ModelsFixture.h"
#include "PreferencesKeyModel.h"
#include "TranscriptionPane.h"
#include "WindowsTestSupport.h"
#include "engine/KeychainService.h"
#include "engine/OpenAIAPI.h"
#include "engine/Settings.h"
#include "linux/SecretServiceKeychain.h"
#include "status/ImageProbe.h"
#include "support/DesktopPalettes.h"
#include "support/LocalHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QThreadPool>

#include <QAccessible>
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
using KeyCase = PreferencesKeyValidationState::Case;

namespace {

// The endpoint every key check requests on the local server; tests reroute it to script the
// service's answer.
const QByteArray modelsPath = "/v1/models";

class TranscriptionPaneKeyTest : public ::testing::Test {
protected:
    // Removes any key left in the session's keyring, and answers the models request with 200 and
    // an empty list, so a check succeeds unless a test reroutes it.
    TranscriptionPaneKeyTest()
    {
        wendle::test::await(keychain.deleteItem(KeychainAccount::openAIAPIKey()));
        server.route("GET", modelsPath, ScriptedReply::json(200, R"({"data":[]})"));
    }
    // The pane is destroyed before the keyring entry is deleted again, so no key written by a test
    // stays in the session's keyring.
    ~TranscriptionPaneKeyTest() override
    {
        pane.reset();
        wendle::test::await(keychain.deleteItem(KeychainAccount::openAIAPIKey()));
    }

    // The pane as the Transcription tab shows it.
    void show()
    {
        // Each call builds a new pane, so showing again from a test replaces the earlier one.
        pane = std::make_unique<TranscriptionPane>();
        pane->resize(500, 360);
        pane->show();
        // Until the key read at the showing has been applied: the check starts, or the field opens.
        SecretStore::workers().waitForDone();
        EXPECT_TRUE(test::spinUntil([&] {
            return key().keyEditing() || !(key().keyState() == PreferencesKeyValidationState::idle());
        }));
    }
    PreferencesKeyModel &key() const { return pane->keyModel(); }
    std::optional<QString> stored() const
    {
        return wendle::test::await(keychain.read(KeychainAccount::openAIAPIKey()));
    }
    QString status() const { return pane->findChild<QLabel *>(u"apiKeyStatus"_s)->text(); }
    QToolButton *pencil() const { return pane->findChild<QToolButton *>(u"apiKeyPencil"_s); }
    QLineEdit *masked() const { return pane->findChild<QLineEdit *>(u"apiKeyMasked"_s); }
    QPlainTextEdit *plain() const { return pane->findChild<QPlainTextEdit *>(u"apiKeyPlain"_s); }
    // Any state other than checking counts as settled, whether valid, invalid or idle.
    bool settled() const { return key().keyState().stateCase != KeyCase::checking; }
    // Until every check and save started so far has ended, the pane alive or not.
    static void settle(const std::shared_ptr<const int> &running)
    {
        ASSERT_TRUE(spinUntil([&] { return *running == 0; }));
    }
    // Requires at least one recorded request, since it reads the last one's Authorization header.
    QByteArray lastBearer() const { return server.requests().back().header("Authorization"); }

    // Unlocks the field if needed, then replaces the whole contents of whichever editor is
    // showing: the plain one when the key is visible, the masked one otherwise.
    void type(const QString &text)
    {
        pencilIfLocked();
        if (key().keyVisible()) {
            plain()->selectAll();
            QTest::keyClicks(plain(), text);
        } else {
            masked()->selectAll();
            QTest::keyClicks(masked(), text);
        }
    }
    void pencilIfLocked()
    {
        if (!key().keyEditing())
            pencil()->click();
    }

    // Members are built in this order, so the keyring override is in place before the key service
    // and pane use the secret store. They are destroyed in reverse order, so the pane goes first.
    SecretServiceKeychain keyring;
    Shared<SecretStore>::Override useKeyring{keyring};
    ScopedPreferencesState state;
    ScopedModelManager models;
    LocalHttpServer server;
    // Points the OpenAI base URL at the local server; it must come after server, whose URL it
    // reads.
    ScopedEnvironment baseURL{openai::baseURLVariable, server.baseUrl().toEncoded()};
    KeychainService keychain;
    std::unique_ptr<TranscriptionPane> pane;
};

TEST_F(TranscriptionPaneKeyTest, NoStoredKeyIsReadyForInputWithoutARequest)
{
    show();
    EXPECT_TRUE(key().keyEditing());
    EXPECT_FALSE(key().keyVisible());
    EXPECT_TRUE(masked()->isVisible());
    EXPECT_TRUE(masked()->isEnabled());
    EXPECT_EQ(masked()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(masked()->placeholderText(), u"sk-proj-…"_s);
    EXPECT_EQ(key().keyState(), PreferencesKeyValidationState::idle());
    EXPECT_EQ(status(), u"Not saved"_s);
    EXPECT_EQ(pencil()->toolTip(), u"Finish editing"_s);
    // A check started would show as checking, or, once answered, have been recorded.
    drainEvents();
    // Checked again after events are drained, so a check started late would still be caught either
    // as checking or through a request on the server.
    EXPECT_EQ(key().keyState(), PreferencesKeyValidationState::idle());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TranscriptionPaneKeyTest, AStoredKeyIsCheckedEachTimeThePaneShows)
{
    // The stored key carries spaces and a newline, yet both the input and the bearer header must
    // show it trimmed to "sk-stored".
    wendle::test::await(keychain.save(KeychainAccount::openAIAPIKey(), u"  sk-stored\n"_s));
    show();
    EXPECT_EQ(key().keyState(), PreferencesKeyValidationState::checking());
    EXPECT_EQ(status(), u"Checking saved key…"_s);
    EXPECT_FALSE(pencil()->isEnabled());
    EXPECT_FALSE(key().keyEditing());
    EXPECT_EQ(key().apiKeyInput(), u"sk-stored"_s);
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(lastBearer(), "Bearer sk-stored");
    EXPECT_EQ(key().keyState(), PreferencesKeyValidationState::valid());
    EXPECT_EQ(status(), u"Stored in keyring"_s);
    EXPECT_TRUE(pencil()->isEnabled());
    EXPECT_EQ(pencil()->toolTip(), u"Edit key"_s);
    EXPECT_FALSE(masked()->isEnabled());

    // Shown again (the tab switched back): an unsaved edit is dropped and the key checked anew.
    pencil()->click();
    EXPECT_TRUE(key().keyVisible());
    EXPECT_TRUE(plain()->isEnabled());
    QTest::keyClicks(plain(), u"-half-typed"_s);
    pane->hide();
    pane->show();
    // Lets the keyring read started by the new showing finish before the input is compared.
    test::settleKeyring();
    EXPECT_EQ(key().apiKeyInput(), u"sk-stored"_s);
    EXPECT_FALSE(key().keyEditing());
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(server.requests().size(), 2);
}

// The status dot is a graphic of its own meaning: drawn on the form, it stands out at 3 : 1 on
// light and dark themes alike, where the system's green would not on a light one.
TEST_F(TranscriptionPaneKeyTest, TheStatusDotStandsOutOnLightAndDarkThemes)
{
    wendle::test::await(keychain.save(KeychainAccount::openAIAPIKey(), u"sk-stored"_s));
    for (const auto &[theme, palette] :
         {std::pair("light", lightDesktopPalette()), std::pair("dark", darkDesktopPalette())}) {
        SCOPED_TRACE(theme);
        ScopedDesktopPalette desktop(palette);
        show();
        ASSERT_TRUE(spinUntil([&] { return settled(); }));
        ASSERT_EQ(key().keyState(), PreferencesKeyValidationState::valid());
        auto *marker = pane->findChild<QWidget *>(u"apiKeyStatusMarker"_s);
        // Grabs only the marker's rectangle from the pane, so the dot is measured against the
        // form's background as the current palette draws it.
        const QImage drawn = pane->grab(QRect(marker->mapTo(pane.get(), QPoint()), marker->size())).toImage();
        EXPECT_GE(inkContrast(drawn, drawn.rect()), 3.0);
    }
}

TEST_F(TranscriptionPaneKeyTest, ARejectedStoredKeyStaysStoredAndLocked)
{
    // A 401 whose message contains markup. The status must show the text verbatim as plain text,
    // while the rejected key stays stored and the field stays locked.
    server.route("GET", modelsPath,
                 ScriptedReply::json(401, R"({"error":{"message":"Incorrect API key <b>x</b>"}})"));
    wendle::test::await(keychain.save(KeychainAccount::openAIAPIKey(), u"sk-old"_s));
    show();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(key().keyState(), PreferencesKeyValidationState::invalid(u"Incorrect API key <b>x</b>"_s));
    const auto *label = pane->findChild<QLabel *>(u"apiKeyStatus"_s);
    EXPECT_EQ(label->text(), u"Incorrect API key <b>x</b>"_s);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(key().apiKeyStored());
    EXPECT_FALSE(key().keyEditing());
    EXPECT_EQ(stored(), u"sk-old"_s);
}

TEST_F(TranscriptionPaneKeyTest, SavingChecksTheTrimmedKeyThenStoresIt)
{
    show();
    // Submitted with Return while surrounded by spaces. Only the trimmed key is sent and stored,
    // the saved time becomes the fixture clock's now in seconds, and the status is the caption
    // made from that time.
    type(u"  sk-new-key  "_s);
    QTest::keyClick(masked(), Qt::Key_Return);
    EXPECT_EQ(key().keyState(), PreferencesKeyValidationState::checking());
    EXPECT_FALSE(pencil()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(lastBearer(), "Bearer sk-new-key");
    EXPECT_EQ(stored(), u"sk-new-key"_s);
    EXPECT_EQ(key().apiKeyInput(), u"sk-new-key"_s);
    EXPECT_EQ(key().keyState(), PreferencesKeyValidationState::valid());
    EXPECT_FALSE(key().keyEditing());
    EXPECT_EQ(Settings::apiKeySavedAt.read(), double(models.clock.now().toSecsSinceEpoch()));
    EXPECT_EQ(status(), PreferencesKeyModel::savedKeyCaption(Settings::apiKeySavedAt.read(), QLocale()));
}

TEST_F(TranscriptionPaneKeyTest, ARejectedTypedKeyLeavesTheStoredOneInUse)
{
    wendle::test::await(keychain.save(KeychainAccount::openAIAPIKey(), u"sk-good"_s));
    show();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    // An empty 401 body makes the status fall back to the generic rejection text. Clicking the
    // pencil while editing finishes the edit and submits the typed key.
    server.route("GET", modelsPath, ScriptedReply::with(401, {}));
    type(u"sk-typo"_s);
    pencil()->click();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(key().keyState().stateCase, KeyCase::invalid);
    EXPECT_EQ(key().keyState().message, u"OpenAI rejected this key. Copy a valid API key and try again."_s);
    EXPECT_EQ(stored(), u"sk-good"_s);
    // After the rejection, the typed text stays in the open, visible field for correction, while
    // the keyring still holds the good key.
    EXPECT_EQ(key().apiKeyInput(), u"sk-typo"_s);
    EXPECT_TRUE(key().keyEditing());
    EXPECT_TRUE(key().keyVisible());
    EXPECT_EQ(pencil()->toolTip(), u"Finish editing"_s);
}

TEST_F(TranscriptionPaneKeyTest, SavingAnEmptyFieldDeletesTheKey)
{
    wendle::test::await(keychain.save(KeychainAccount::openAIAPIKey(), u"sk-going"_s));
    // Seeds a saved time so the test can see it reset to 0 when the key is deleted.
    Settings::apiKeySavedAt.write(1700000000.0);
    show();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    type(u"   "_s);
    pencil()->click();
    // Whitespace trims to an empty key, which deletes the stored one without sending a check. The
    // state stays idle throughout, so the test waits on the running-task counter instead of on
    // settled().
    settle(key().runningKeyTasks());
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(Settings::apiKeySavedAt.read(), 0.0);
    EXPECT_EQ(key().apiKeyInput(), QString());
    EXPECT_TRUE(key().keyEditing());
    EXPECT_EQ(key().keyState(), PreferencesKeyValidationState::idle());
    EXPECT_EQ(status(), u"Not saved"_s);
}

TEST_F(TranscriptionPaneKeyTest, TheEyeSwitchesTheDisplayOfALockedKey)
{
    wendle::test::await(keychain.save(KeychainAccount::openAIAPIKey(), u"sk-seen"_s));
    show();
    auto *eye = pane->findChild<QToolButton *>(u"apiKeyEye"_s);
    EXPECT_EQ(eye->toolTip(), u"Show key"_s);
    // The eye only switches between masked and plain display; the key stays locked, and the
    // tooltip follows the display.
    eye->click();
    EXPECT_TRUE(plain()->isVisible());
    EXPECT_EQ(plain()->toPlainText(), u"sk-seen"_s);
    EXPECT_FALSE(key().keyEditing());
    EXPECT_EQ(eye->toolTip(), u"Hide key"_s);
    eye->click();
    EXPECT_TRUE(masked()->isVisible());
}

// What the pane holds in its widgets and offers on the accessibility bus, where any program of
// the session can read it.
QStringList everyText(QWidget *root)
{
    // The root and all its descendants contribute tool tips, accessible names, descriptions and
    // each widget type's own text. Any widget with an accessibility interface also adds its Name,
    // Description, Value and Help texts, its full text and its current value.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    QStringList texts;
    for (QWidget *widget : widgets) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            texts << line->text() << line->displayText();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            texts << plain->toPlainText();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr)
            continue;
        for (QAccessible::Text kind :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            texts << accessible->text(kind);
        if (QAccessibleTextInterface *text = accessible->textInterface())
            texts << text->text(0, text->characterCount());
        if (QAccessibleValueInterface *value = accessible->valueInterface())
            texts << value->currentValue().toString();
    }
    return texts;
}

TEST_F(TranscriptionPaneKeyTest, AMaskedKeyIsInNoWidgetAndNotOnTheAccessibilityBus)
{
    const QString secret = u"sk-secret-4711"_s;
    wendle::test::await(keychain.save(KeychainAccount::openAIAPIKey(), secret));
    show();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    auto *eye = pane->findChild<QToolButton *>(u"apiKeyEye"_s);
    // The steps run in order on one pane, each starting from where the one before it left off.
    // After each step the key must be locked and masked, and no collected text may contain the
    // secret.
    const struct {
        const char *name;
        std::function<void()> reach;
    } steps[] = {
        {"locked after the check", [] {}},
        {"shown, then hidden again",
         [&] {
             eye->click();
             // A positive control: while the key is shown it is found, which proves everyText
             // would catch it.
             EXPECT_TRUE(everyText(pane.get()).join(u'\n').contains(secret)) << "shown, the key is there";
             eye->click();
         }},
        {"typed into the masked field and saved",
         [&] {
             pencil()->click();
             // Unlocking shows the plain editor, so the eye is clicked to return to the masked
             // field before typing.
             eye->click();
             ASSERT_FALSE(key().keyVisible());
             masked()->selectAll();
             QTest::keyClicks(masked(), secret);
             QTest::keyClick(masked(), Qt::Key_Return);
             ASSERT_TRUE(spinUntil([&] { return settled(); }));
             ASSERT_FALSE(key().keyEditing());
         }},
        {"after a tab switch",
         [&] {
             pane->hide();
             pane->show();
             ASSERT_TRUE(spinUntil([&] { return settled(); }));
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.reach();
        ASSERT_FALSE(key().keyVisible());
        ASSERT_FALSE(key().keyEditing());
        EXPECT_TRUE(masked()->isVisible());
        EXPECT_EQ(masked()->displayText().size(), secret.size()) << "one bullet per character";
        for (const QString &text : everyText(pane.get()))
            EXPECT_FALSE(text.contains(u"secret-4711"_s)) << text.toStdString();
    }
}

// The service's answer comes after the user switched tabs, or closed the window.
TEST_F(TranscriptionPaneKeyTest, ASaveInFlightIsStoredWhateverHappensToThePane)
{
    // Runs twice, once hiding and showing the pane and once destroying it. The held reply keeps
    // the check pending until releaseHeld, so the pane changes while the save is in flight.
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "window closed" : "tab switched");
        wendle::test::await(keychain.deleteItem(KeychainAccount::openAIAPIKey()));
        server.clearRequests();
        server.route("GET", modelsPath, ScriptedReply::held(200, R"({"data":[]})"));
        show();
        type(u"sk-accepted"_s);
        QTest::keyClick(masked(), Qt::Key_Return);
        // Waits until the check has reached the server, so the save is truly pending when the pane
        // changes.
        ASSERT_TRUE(server.waitForRequests(1));
        // Taken before the pane may be destroyed, so the test can still wait for the save to
        // finish afterwards.
        const std::shared_ptr<const int> running = key().runningKeyTasks();
        if (closed) {
            pane.reset();
        } else {
            pane->hide();
            pane->show();
        }
        // Exactly one held reply is released: the single check the submit started.
        EXPECT_EQ(server.releaseHeld(), 1);
        settle(running);
        EXPECT_EQ(stored(), u"sk-accepted"_s);
        if (!closed) {
            EXPECT_EQ(key().keyState(), PreferencesKeyValidationState::valid());
            EXPECT_EQ(key().apiKeyInput(), u"sk-accepted"_s);
            EXPECT_EQ(status(),
                      PreferencesKeyModel::savedKeyCaption(Settings::apiKeySavedAt.read(), QLocale()));
        }
    }
}

} // namespace
