/*
 * Tests for the transcription preferences pane and its vocabulary editor, driving the widgets
 * through Qt and checking what reaches the settings store `state.defaults` and what is drawn on
 * screen. The fixture builds the pane only when show() is called, so a test can seed settings
 * first, and child() finds widgets by object name. Pixel helpers grab widgets as images, because
 * margins, outlines and link colours show only in the drawing. ColouredPreferences sets up a
 * failed key check, an over-long vocabulary and a fallback model state, so PreferencesTextsTest
 * can measure each label's contrast on light and dark palettes and across a live palette switch.
 * VocabularyEditorTest checks the editor on its own: term counting, its outline and the counter
 * past the limit.
 */
#include "TranscriptionPane.h"
#include "GeneralPane.h"
#include "ModelsFixture.h"
#include "PreferencesForm.h"
#include "PreferencesKeyModel.h"
#include "PreferencesView.h"
#include "VocabularyEditor.h"
#include "WindowsTestSupport.h"
#include "engine/KeychainService.h"
#include "engine/OpenAIAPI.h"
#include "engine/Settings.h"
#include "engine/WhisperLanguage.h"
#include "status/Colors.h"
#include "support/AccessibleControls.h"
#include "support/DesktopPalettes.h"
#include "support/FakeSecretStore.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedLocale.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace Qt::StringLiterals;

namespace {

// The pane is declared last, so it is destroyed first, before the models, secrets and preferences
// state it was built over.
class TranscriptionPaneTest : public ::testing::Test {
protected:
    // The pane is built here and not in the constructor, so a test can write settings before the
    // pane first reads them.
    void show()
    {
        pane = std::make_unique<TranscriptionPane>();
        pane->resize(500, 360);
        pane->show();
    }
    template <typename T>
    T *child(const QString &name) const
    {
        // Searches all descendants by object name. A missing widget is a non-fatal failure naming
        // it, and nullptr is returned.
        auto *found = pane->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QAbstractButton *card(TranscriptionModel model) const
    {
        // Each card's object name is "modelCard-" followed by the model's raw value.
        return child<QAbstractButton>(u"modelCard-"_s + rawValue(model));
    }
    bool selected(TranscriptionModel model) const
    {
        // Selection is read from the card's accessible description, which holds "Selected" only on
        // the chosen card.
        return card(model)->accessibleDescription() == u"Selected";
    }

    // `state.defaults` is the store every test here reads and writes settings through.
    ScopedPreferencesState state;
    ScopedSecretStore secrets;
    ScopedModelManager models;
    std::unique_ptr<TranscriptionPane> pane;
};

TEST_F(TranscriptionPaneTest, FreshSettingsShowTheDefaultsAndWriteNothing)
{
    show();
    EXPECT_TRUE(selected(TranscriptionModel::mini));
    EXPECT_FALSE(selected(TranscriptionModel::full));
    EXPECT_EQ(child<QComboBox>(u"languagePicker"_s)->currentText(), u"Auto-detect"_s);
    EXPECT_EQ(child<QPlainTextEdit>(u"vocabularyText"_s)->toPlainText(), QString());
    EXPECT_EQ(child<QPlainTextEdit>(u"vocabularyText"_s)->placeholderText(), u"Lumivue, OpenAI, Wendle…"_s);
    EXPECT_EQ(child<QComboBox>(u"modePicker"_s)->currentText(), u"Auto"_s);
    EXPECT_EQ(child<QLabel>(u"modeDescription"_s)->text(),
              u"Uses OpenAI first and falls back on device when needed."_s);
    // Showing the pane with fresh settings must not write any of these five keys. The defaults on
    // screen come from reading, not from storing.
    for (const QString &key :
         {Settings::transcriptionModel.key(), Settings::transcriptionLanguageCode.key(),
          Settings::transcriptionMode.key(), Settings::vocabularyHint.key(), Settings::apiKeySavedAt.key()})
        EXPECT_FALSE(state.defaults->contains(key)) << key.toStdString();
}

// Where the text inside a box is drawn: the bounds of every pixel that differs from the box's own
// fill, its outline and rounded corners left out.
QRect inkInside(QWidget *box)
{
    // The fill is sampled 4 pixels in from the right edge at half height. This assumes text never
    // reaches that spot.
    const QImage image = box->grab().toImage();
    const QRgb fill = image.pixel(image.width() - 4, image.height() / 2);
    QRect ink;
    // The 6-pixel margin on each side leaves out the outline and the rounded corners.
    for (int y = 6; y < image.height() - 6; ++y) {
        for (int x = 6; x < image.width() - 6; ++x) {
            // Pixels are compared exactly, so antialiased text edges count as ink too.
            if (image.pixel(x, y) != fill)
                ink |= QRect(x, y, 1, 1);
        }
    }
    // The union of 1×1 rects is the bounding box, e.g. ink at (14,20) and (40,30) gives
    // QRect(14,20,27,11).
    return ink;
}

TEST_F(TranscriptionPaneTest, TheMaskedKeyFieldKeepsItsTextTwelveFromTheBoxEdges)
{
    show();
    auto *box = child<QWidget>(u"apiKeyBox"_s);
    auto *masked = child<QLineEdit>(u"apiKeyMasked"_s);
    ASSERT_TRUE(masked->isVisible());
    EXPECT_GE(box->height(), 74);
    // Both the empty field (placeholder drawn) and typed text must keep 12 pixels of space on the
    // left, top and bottom.
    for (const QString &text : {QString(), u"sk-typed"_s}) {
        SCOPED_TRACE(text.toStdString());
        masked->setText(text);
        // Focus is cleared so the box is measured in its unfocused drawing.
        masked->clearFocus();
        const QRect ink = inkInside(box);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left(), 12);
        EXPECT_GE(ink.top(), 12);
        EXPECT_LE(ink.bottom(), box->height() - 12);
    }
}

TEST_F(TranscriptionPaneTest, ModelCardsFollowTheStoredIdExactly)
{
    show();
    card(TranscriptionModel::full)->click();
    // A click writes the full model's exact id and moves the selection to that card alone.
    EXPECT_EQ(state.defaults->object(Settings::transcriptionModel.key()), QVariant(u"gpt-4o-transcribe"_s));
    EXPECT_TRUE(selected(TranscriptionModel::full));
    EXPECT_FALSE(selected(TranscriptionModel::mini));

    // Matching is exact: another id, different case or leading whitespace selects neither card.
    // Only a stored value that is not text falls back to the mini default.
    const struct {
        QVariant stored;
        bool mini;
        bool full;
    } cases[] = {
        {u"whisper-1"_s, false, false},
        {u"GPT-4o-transcribe"_s, false, false},
        {u" gpt-4o-mini-transcribe"_s, false, false},
        {u"gpt-4o-mini-transcribe"_s, true, false},
        {42, true, false}, // not a text: the default
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        state.defaults->set(Settings::transcriptionModel.key(), c.stored);
        EXPECT_EQ(selected(TranscriptionModel::mini), c.mini);
        EXPECT_EQ(selected(TranscriptionModel::full), c.full);
    }
    // With "whisper-1" stored no card is selected. Clicking mini must still write its id.
    state.defaults->set(Settings::transcriptionModel.key(), u"whisper-1"_s);
    card(TranscriptionModel::mini)->click();
    EXPECT_EQ(state.defaults->object(Settings::transcriptionModel.key()),
              QVariant(u"gpt-4o-mini-transcribe"_s));
    // Prices come from a static function, so no pane is needed for them.
    EXPECT_EQ(TranscriptionPane::modelPrice(TranscriptionModel::mini), u"$0.003/min"_s);
    EXPECT_EQ(TranscriptionPane::modelPrice(TranscriptionModel::full), u"$0.006/min"_s);
}

TEST_F(TranscriptionPaneTest, LanguagesPinnedFirstThenTheOthersInLocaleOrder)
{
    {
        // The German locale holds only while the pane is built, so the order of the entries is
        // fixed at construction.
        const ScopedLocale german(QLocale(u"de_DE"_s));
        show();
    }
    auto *picker = child<QComboBox>(u"languagePicker"_s);
    QStringList texts, codes;
    for (int i = 0; i < picker->count(); ++i) {
        texts.append(picker->itemText(i));
        codes.append(picker->itemData(i).toString());
    }
    // 53 entries: Auto-detect, one entry at index 1, three pinned languages at 2 to 4, one entry
    // at 5, then 47 others from index 6. The texts at 1 and 5 are not checked.
    ASSERT_EQ(picker->count(), 1 + 1 + 3 + 1 + 47);
    EXPECT_EQ(texts.mid(0, 1), QStringList{u"Auto-detect"_s});
    EXPECT_EQ(texts.mid(2, 3), (QStringList{u"English"_s, u"Deutsch"_s, u"Français"_s}));
    EXPECT_EQ(codes.mid(2, 3), (QStringList{u"en"_s, u"de"_s, u"fr"_s}));
    QStringList expectedOthers;
    for (const WhisperLanguage &language : WhisperLanguage::others(QLocale(u"de_DE"_s)))
        expectedOthers.append(language.nativeName);
    // The others must match WhisperLanguage::others for the same locale, in the same order, by
    // native name.
    EXPECT_EQ(texts.mid(6), expectedOthers);
    // Each pinned code appears exactly once, so none of them is repeated among the others.
    for (const char *pinned : {"en", "de", "fr"})
        EXPECT_EQ(codes.count(QString::fromUtf8(pinned)), 1) << pinned;

    picker->setCurrentIndex(codes.indexOf(u"fr"_s));
    // QComboBox emits activated only on user interaction, so the test emits it after
    // setCurrentIndex to act like a user's choice.
    Q_EMIT picker->activated(picker->currentIndex());
    EXPECT_EQ(state.defaults->object(Settings::transcriptionLanguageCode.key()), QVariant(u"fr"_s));
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    // Choosing Auto-detect stores an empty string; it does not remove the key.
    EXPECT_EQ(state.defaults->object(Settings::transcriptionLanguageCode.key()), QVariant(QString()));

    // A code that is no entry marks none, and stays stored.
    state.defaults->set(Settings::transcriptionLanguageCode.key(), u"tlh"_s);
    // A stored code that matches no entry clears the current index to -1, and the pane does not
    // overwrite the stored value.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(state.defaults->object(Settings::transcriptionLanguageCode.key()), QVariant(u"tlh"_s));
}

TEST_F(TranscriptionPaneTest, ModePickerAndDescription)
{
    // "cloudFirst" is written before the pane exists. It is shown as Auto but is left stored
    // unchanged.
    state.defaults->set(Settings::transcriptionMode.key(), u"cloudFirst"_s);
    show();
    auto *picker = child<QComboBox>(u"modePicker"_s);
    auto *description = child<QLabel>(u"modeDescription"_s);
    EXPECT_EQ(picker->currentText(), u"Auto"_s);
    EXPECT_EQ(picker->width(), 140);
    EXPECT_EQ(state.defaults->object(Settings::transcriptionMode.key()), QVariant(u"cloudFirst"_s));

    // The steps visit indexes 2, 1, 0, so each activation changes the stored value.
    const struct {
        int index;
        const char *raw;
        const char *title;
        QString text;
    } modes[] = {
        {2, "localOnly", "On-device only",
         u"Always stays on this computer. Works offline after local model setup."_s},
        {1, "onlineOnly", "OpenAI only",
         u"Always uses OpenAI. Best quality, but needs a valid API key and network."_s},
        {0, "auto", "Auto", u"Uses OpenAI first and falls back on device when needed."_s},
    };
    for (const auto &m : modes) {
        SCOPED_TRACE(m.raw);
        picker->setCurrentIndex(m.index);
        Q_EMIT picker->activated(m.index);
        EXPECT_EQ(picker->currentText(), QString::fromUtf8(m.title));
        EXPECT_EQ(state.defaults->object(Settings::transcriptionMode.key()),
                  QVariant(QString::fromUtf8(m.raw)));
        EXPECT_EQ(description->text(), m.text);
    }
    // Changed from outside (a wrong type among them): picker and description follow.
    state.defaults->set(Settings::transcriptionMode.key(), u"onlineOnly"_s);
    EXPECT_EQ(picker->currentText(), u"OpenAI only"_s);
    // A bool where text is expected shows as Auto, the default.
    state.defaults->set(Settings::transcriptionMode.key(), true);
    EXPECT_EQ(picker->currentText(), u"Auto"_s);
}

// A screen reader tells each control of the pane apart, and the two pickers say what they
// choose besides the value they show (which is all Qt exports as a combo box's name here).
TEST_F(TranscriptionPaneTest, EveryControlIsToldApartAndThePickersSayWhatTheyChoose)
{
    show();
    // controlsNotToldApart must report no controls for the whole pane.
    EXPECT_EQ(controlsNotToldApart(pane.get()), QStringList());
    for (const auto &[picker, says] : {std::pair(u"languagePicker"_s, u"Language"_s),
                                       std::pair(u"modePicker"_s, u"Transcription mode"_s)}) {
        auto *combo = child<QComboBox>(picker);
        // The announced text is split on " | ". Its first part must be the shown value, and the
        // picker's purpose must be among the other parts.
        const QStringList parts = announced(combo).split(u" | "_s);
        EXPECT_EQ(parts.first(), combo->currentText());
        EXPECT_TRUE(parts.mid(1).contains(says)) << announced(combo).toStdString();
    }
}

// The colour a link is drawn in: of the label's pixels, the one farthest from the window (its
// underline is drawn solid in that colour). Qt draws links in the colour it read with the text,
// whatever the label's palette says, so only the drawing tells.
QColor linkInk(QLabel *label, const QColor &window)
{
    const QImage image = label->grab().toImage();
    // Starting from the window colour means a label drawn only in that colour returns the window
    // colour itself.
    QColor ink = window;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The comparison is strict, so on equal contrast the first pixel found in row order is
            // kept.
            if (Colors::contrastRatio(pixel, window) > Colors::contrastRatio(ink, window))
                ink = pixel;
        }
    }
    return ink;
}

bool isLink(const QLabel *label)
{
    // A label counts as a link only when it is rich text and holds an anchor tag.
    return label->textFormat() == Qt::RichText && label->text().contains(u"<a "_s);
}

// The preferences' two panes, each shown as its own window: a tab switch would show the
// on-device section again, and its rescan would forget the failure shown.
struct Panes {
    std::unique_ptr<GeneralPane> general;
    std::unique_ptr<TranscriptionPane> transcription;
};

// What each shown text of the panes is drawn in, in the order Qt finds them.
struct ShownText {
    QString text;
    QColor color;
    bool link;
};
// Texts are collected per pane, and each link is measured against its own pane's window colour.
QList<ShownText> shownTexts(const Panes &panes)
{
    QList<ShownText> texts;
    for (QWidget *pane :
         {static_cast<QWidget *>(panes.general.get()), static_cast<QWidget *>(panes.transcription.get())}) {
        const QColor window = pane->palette().color(QPalette::Window);
        for (QLabel *label : pane->findChildren<QLabel *>()) {
            // Labels hidden relative to the pane, or with no text, are skipped, as they are not
            // shown.
            if (!label->isVisibleTo(pane) || label->text().isEmpty())
                continue;
            const bool link = isLink(label);
            // Links take their colour from the drawn pixels; other labels take it from the
            // palette's WindowText.
            texts.append({label->text(),
                          link ? linkInk(label, window) : label->palette().color(QPalette::WindowText),
                          link});
        }
    }
    return texts;
}

// The state of the fallback model that ColouredPreferences sets up, each drawn as a differently
// coloured status text.
enum class Fallback {
    failed,
    ready,
    preparing
};

// The coloured texts of the window: a stored key whose check failed, a vocabulary past its
// limit, and the fallback model in the state given; with settings, a keyring and models of its
// own.
class ColouredPreferences {
public:
    explicit ColouredPreferences(Fallback fallback)
        : fallback_(fallback)
    {
        // The stored key is awaited, so it is saved before any pane checks it.
        wendle::test::await(KeychainService().save(KeychainAccount::openAIAPIKey(), u"sk-test"_s));
        // 181 copies of "w " form 181 terms split at whitespace, one past the limit, giving "181 /
        // 180 terms".
        Settings::vocabularyHint.write(QString(u"w "_s).repeated(181));
        ModelManager &manager = *models.manager;
        switch (fallback) {
        case Fallback::failed:
            // The window's first showing rescans the models, which forgets a failure: the
            // download fails once it is shown.
            break;
        case Fallback::ready:
            models.placeOnDisk(LocalWhisperModel::base);
            manager.refresh();
            break;
        case Fallback::preparing:
            models.placeOnDisk(LocalWhisperModel::base);
            manager.refresh();
            Settings::pendingLocalWhisperModel.write(u"small"_s);
            // The fake download reports 0.37 after 10 ms and then hangs. Advancing the clock by 10
            // ms brings it to the 37% the status text shows.
            models.repository->enqueue(
                FakeModelRepository::hangAfter({{std::chrono::milliseconds(10), 0.37}}));
            manager.download(LocalWhisperModel::small);
            models.clock.advance(std::chrono::milliseconds(10));
            break;
        }
    }
    // The hanging download of the preparing case is cancelled here. This runs before the members
    // are destroyed, so the manager still exists.
    ~ColouredPreferences() { models.manager->cancelDownload(LocalWhisperModel::small); }
    ColouredPreferences(const ColouredPreferences &) = delete;
    ColouredPreferences &operator=(const ColouredPreferences &) = delete;

    // The panes, shown once the key's check has ended.
    Panes show() const
    {
        // Each call builds new panes, so a later call shows how panes look when opened under the
        // palette in force at that time.
        Panes panes{std::make_unique<GeneralPane>(std::function<void()>()),
                    std::make_unique<TranscriptionPane>()};
        for (QWidget *pane : {static_cast<QWidget *>(panes.general.get()),
                              static_cast<QWidget *>(panes.transcription.get())}) {
            // A height of 1000 gives every section room to lay out.
            pane->resize(PreferencesView::width, 1000);
            pane->show();
        }
        if (fallback_ == Fallback::failed) {
            ModelManager &manager = *models.manager;
            models.repository->enqueue(FakeModelRepository::failingWith(u"Disk full"_s));
            manager.download(LocalWhisperModel::base);
            // The failed state must be reached after showing, because the first showing rescans
            // the models.
            EXPECT_TRUE(spinUntil([&] {
                return manager.state(LocalWhisperModel::base).stateCase()
                    == ModelManager::State::Case::failed;
            }));
        }
        // The key check must end, refused by the closed port, before the texts are measured, so
        // the failure message is on screen.
        EXPECT_TRUE(spinUntil([&] {
            return panes.transcription->keyModel().keyState().stateCase
                != PreferencesKeyValidationState::Case::checking;
        }));
        // Pending events are handled so the labels reflect the final states before they are
        // grabbed.
        drainEvents();
        return panes;
    }

private:
    Fallback fallback_;
    // These are built before the constructor body runs, and the body depends on them for the
    // keychain, settings and models.
    ScopedPreferencesState state;
    ScopedSecretStore secrets;
    ScopedModelManager models;
};

// The speech service's address is a port that was just free: a key's check is refused at once.
class PreferencesTextsTest : public ::testing::Test {
protected:
    PreferencesTextsTest()
    {
        // Listening on any free port and closing it at once leaves a port that just refused to
        // stay open, so connecting to it is refused.
        refused.listen(QHostAddress::LocalHost);
        const quint16 port = refused.serverPort();
        refused.close();
        // The environment variable points the OpenAI base URL at that port. It is held in an
        // optional so it can be set once the port is known.
        baseURL.emplace(openai::baseURLVariable, "http://127.0.0.1:" + QByteArray::number(port));
    }

    QTcpServer refused;
    std::optional<ScopedEnvironment> baseURL;
};

// Every text of the preferences reads at 4.5 : 1 or better on the window, on a light and on a
// dark desktop theme: the grey captions, the red, orange, green and accent status texts (whose
// hues come from the system and the palette), and the links.
TEST_F(PreferencesTextsTest, EveryTextAndLinkReadsOnLightAndDarkThemes)
{
    // Two checks of the contrast formula itself: black on white gives 21, and grey 118 gives 4.54,
    // just above the 4.5 bound used below.
    EXPECT_NEAR(Colors::contrastRatio(Qt::black, Qt::white), 21, 0.01);
    EXPECT_NEAR(Colors::contrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
    const struct {
        const char *name;
        Fallback fallback;
        const char *status;
    } situations[] = {
        {"failed fallback (orange)", Fallback::failed, "Balanced needs attention."},
        {"ready fallback (green)", Fallback::ready, "Balanced fallback ready."},
        {"fallback being prepared (accent)", Fallback::preparing, "Preparing Accurate… 37%"},
    };
    for (const auto &[theme, palette] :
         {std::pair("light", lightDesktopPalette()), std::pair("dark", darkDesktopPalette())}) {
        ScopedDesktopPalette desktop(palette);
        const QColor window = palette.color(QPalette::Window);
        for (const auto &situation : situations) {
            SCOPED_TRACE(std::string(theme) + ", " + situation.name);
            // Each situation gets a new setup with its own settings, keyring and models.
            const ColouredPreferences preferences(situation.fallback);
            const QList<ShownText> texts = shownTexts(preferences.show());
            QStringList seen;
            int links = 0;
            for (const ShownText &shown : texts) {
                seen.append(shown.text);
                links += shown.link;
                EXPECT_GE(Colors::contrastRatio(shown.color, window), 4.5)
                    << shown.text.toStdString() << " in " << shown.color.name().toStdString();
            }
            // Exactly three links must be shown in every theme and situation.
            EXPECT_EQ(links, 3) << "the key's help and the two legal links";
            for (const QString &coloured :
                 {QString::fromUtf8(situation.status), u"181 / 180 terms"_s,
                  u"Couldn't verify the key right now. Check your connection and try again."_s})
                EXPECT_TRUE(seen.contains(coloured)) << coloured.toStdString();
            // More than 20 texts guards against a collection that skips most labels and still
            // passes.
            EXPECT_GT(texts.size(), 20);
        }
    }
}

// A theme switched while the window is open reaches every text: each is drawn as in a window
// opened under the new theme.
TEST_F(PreferencesTextsTest, TextsFollowAThemeSwitchedWhileTheWindowIsOpen)
{
    const ColouredPreferences preferences(Fallback::failed);
    // The palette is declared after the setup, so it is restored before the setup is torn down.
    ScopedDesktopPalette desktop(lightDesktopPalette());
    const Panes open = preferences.show();
    const QList<ShownText> light = shownTexts(open);
    for (const auto &[theme, palette] :
         {std::pair("dark", darkDesktopPalette()), std::pair("light again", lightDesktopPalette())}) {
        SCOPED_TRACE(theme);
        // The palette is switched while the panes stay open, and events are drained so the change
        // reaches them.
        QApplication::setPalette(palette);
        drainEvents();
        const QList<ShownText> shown = shownTexts(open);
        // New panes opened under the current palette are the reference. Texts are matched by
        // index, since both lists come from findChildren in the same order.
        const QList<ShownText> fresh = shownTexts(preferences.show());
        ASSERT_EQ(shown.size(), fresh.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].text, fresh[i].text);
            // Colours are compared by name (#rrggbb), so alpha is not compared.
            EXPECT_EQ(shown[i].color.name(), fresh[i].color.name()) << shown[i].text.toStdString();
        }
    }
    // The switch changed what is drawn: the first caption's grey at least.
    QApplication::setPalette(darkDesktopPalette());
    drainEvents();
    // The first text's colour must differ from its colour under the light palette, so the loop
    // above cannot pass with nothing repainted.
    EXPECT_NE(shownTexts(open).first().color, light.first().color);
}

TEST_F(TranscriptionPaneTest, VocabularyIsStoredAsTypedAfterEachKeystroke)
{
    show();
    auto *editor = child<QPlainTextEdit>(u"vocabularyText"_s);
    editor->setFocus();
    // Leading and trailing spaces are stored as typed after each key, with no trimming.
    QTest::keyClicks(editor, u" Lumivue, "_s);
    EXPECT_EQ(state.defaults->object(Settings::vocabularyHint.key()), QVariant(u" Lumivue, "_s));
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(state.defaults->object(Settings::vocabularyHint.key()), QVariant(u" Lumivue,"_s));
    state.defaults->set(Settings::vocabularyHint.key(), u"From elsewhere"_s);
    // An outside change to the stored value replaces the editor's text and recounts it: "From
    // elsewhere" is 2 terms.
    EXPECT_EQ(editor->toPlainText(), u"From elsewhere"_s);
    EXPECT_EQ(child<QLabel>(u"vocabularyCount"_s)->text(), u"2 / 180 terms"_s);
}

TEST(VocabularyEditorTest, TermsSplitAtWhiteSpaceAndCommasOnly)
{
    const struct {
        QString text;
        int count;
    } cases[] = {
        {u""_s, 0},
        {u"   "_s, 0},
        {u"a,,b"_s, 2},
        {u"a , b"_s, 2},
        {u"a\nb"_s, 2},
        {u"two words"_s, 2},
        {u"a\u00a0b\u202fc\u3000d\te"_s, 5},
        {u"a;b.c"_s, 1},
        {u",,,"_s, 0},
        {u"Lumivue, OpenAI, Wendle"_s, 3},
    };
    // Terms split at commas and at whitespace, including tab, no-break, narrow no-break and
    // ideographic spaces. Other punctuation does not split, and empty pieces are not counted.
    for (const auto &c : cases)
        EXPECT_EQ(VocabularyEditor::termCount(c.text), c.count) << c.text.toStdString();
}

// The editing box has no fill and no native frame: a rounded outline in the secondary colour at
// 25 %, 4 points around the text editor, which is at least 70 high.
TEST(VocabularyEditorTest, TheEditingBoxIsAnOutlineAroundTheText)
{
    // An empty callback is passed, as nothing is stored in this test.
    VocabularyEditor editor(u"Names…"_s, {});
    editor.resize(320, 160);
    editor.show();
    drainEvents();
    auto *text = editor.findChild<QPlainTextEdit *>(u"vocabularyText"_s);
    EXPECT_GE(text->height(), 70);
    const QImage image = editor.grab().toImage();
    // Geometry is in logical points while the image is in device pixels, so at() scales each point
    // by the ratio before reading.
    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](QPoint p) { return image.pixelColor((QPointF(p) * ratio).toPoint()); };
    const QColor window = editor.palette().color(QPalette::Window);
    const QColor secondary = Colors::secondaryColor(&editor);
    const QRect inner = text->geometry();
    // The outline runs 4 points outside the editor, halfway down its left side.
    const QColor edge = at(QPoint(inner.left() - 4, inner.center().y()));
    // Each channel may differ by up to 3, to allow for rounding in blending and conversion.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
            && std::abs(a.blue() - b.blue()) <= 3;
    };
    // A 75/25 blend of window and secondary colour: a white window with a secondary of 0.5 per
    // channel gives 0.875, that is 223, per channel.
    const QColor expected = QColor::fromRgbF(window.redF() * 0.75f + secondary.redF() * 0.25f,
                                             window.greenF() * 0.75f + secondary.greenF() * 0.25f,
                                             window.blueF() * 0.75f + secondary.blueF() * 0.25f);
    EXPECT_TRUE(near(edge, expected))
        << edge.name().toStdString() << " for " << expected.name().toStdString();
    // 2 points outside the editor, between it and the outline, must still show the window colour.
    EXPECT_TRUE(near(at(QPoint(inner.left() - 2, inner.center().y())), window)) << "nothing between";
    // Inside the editor, near its bottom, the window colour shows through, so there is no fill.
    EXPECT_TRUE(near(at(QPoint(inner.center().x(), inner.bottom() - 4)), window)) << "no fill";
}

TEST(VocabularyEditorTest, CounterTurnsRedAndWarnsPast180)
{
    QString stored;
    // The callback captures every text the editor reports, for the check after 500 terms.
    VocabularyEditor editor(u"Names…"_s, [&](const QString &text) { stored = text; });
    editor.show();
    auto *counter = editor.findChild<QLabel *>(u"vocabularyCount"_s);
    auto *warning = editor.findChild<QLabel *>(u"vocabularyWarning"_s);
    auto *text = editor.findChild<QPlainTextEdit *>(u"vocabularyText"_s);
    const QColor normal = counter->palette().color(QPalette::WindowText);
    EXPECT_EQ(counter->text(), u"0 / 180 terms"_s);
    EXPECT_FALSE(warning->isVisible());
    EXPECT_TRUE(text->placeholderText() == u"Names…");

    // terms(n) joins "t0", "t1", … with ", ", giving exactly n terms.
    auto terms = [](int n) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list.append(u"t%1"_s.arg(i));
        return list.join(u", "_s);
    };
    // At exactly 180 terms the counter keeps its normal colour and the warning stays hidden.
    text->setPlainText(terms(180));
    EXPECT_EQ(counter->text(), u"180 / 180 terms"_s);
    EXPECT_EQ(counter->palette().color(QPalette::WindowText), normal);
    EXPECT_FALSE(warning->isVisible());

    // One term past the limit turns the counter a different colour and shows the warning.
    text->setPlainText(terms(181));
    EXPECT_EQ(counter->text(), u"181 / 180 terms"_s);
    EXPECT_NE(counter->palette().color(QPalette::WindowText), normal);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(),
              u"Only the last ~180 words reach the transcriber. Trim older terms if you can."_s);

    // The counter has no cap, and the callback receives the full text without any trimming.
    text->setPlainText(terms(500));
    EXPECT_EQ(stored, terms(500));
    EXPECT_EQ(counter->text(), u"500 / 180 terms"_s);
}

} // namespace
