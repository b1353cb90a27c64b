/*
 * Builds the home window's content: a header, a status hero whose orb, text and Retry follow the
 * dictation engine, a card for the newest kept transcript, and a footer. render() reads the engine
 * and the shared transcript store and sets every part. followObservation pairs it with observe(),
 * which reads the same values. After the first show, a change of the newest transcript sets
 * showDelivered_ for deliveredDuration, which turns the status into Delivered or Copied. The
 * recents button swaps in a RecentTranscriptsView page built per visit. The recording dot floats
 * over the main page and follows the orb area through an event filter.
 */
#include "HomeView.h"

#include "RecentTranscriptsView.h"
#include "SymbolImage.h"
#include "TranscriptMetaLine.h"
#include "WindowLook.h"
#include "core/Clock.h"
#include "core/Pasteboard.h"
#include "engine/DictationManager.h"
#include "engine/RecentTranscriptStore.h"
#include "status/CachedLabel.h"
#include "status/Colors.h"
#include "status/LiquidDot.h"
#include "status/OrbSpinner.h"
#include "status/PillController.h"
#include "status/TextBlock.h"
#include "status/Theme.h"
#include "status/WendleWordmark.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

// Side of the square that holds the orb stack. Every orb is centred in it.
constexpr int orbAreaSide = 138;
// Inside the 138 area this leaves 12 on each side of the disc.
constexpr double discDiameter = 114;
// Room for a line of text and the meta line below it.
constexpr int bodyLeastHeight = 80;

// Text for the orb area's "orb" property, one name per Orb value.
QString orbName(HomeView::Orb orb)
{
    switch (orb) {
    case HomeView::Orb::delivered:
        return u"delivered"_s;
    case HomeView::Orb::error:
        return u"error"_s;
    case HomeView::Orb::microphone:
        return u"microphone"_s;
    case HomeView::Orb::recording:
        return u"recording"_s;
    case HomeView::Orb::transcribing:
        return u"transcribing"_s;
    }
    // Reached only for a value outside the enum.
    return {};
}

// The two orbs drawn as a disc: the green "delivered" badge and the idle microphone.
class DiscOrb : public QWidget {
public:
    // The symbol's path is built once here and filled on every paint.
    DiscOrb(const QColor &fill, const QColor &ring, Symbol symbol, double symbolSize, SymbolWeight weight,
            const QColor &symbolColor, QWidget *parent = nullptr)
        : QWidget(parent)
        , fill_(fill)
        , ring_(ring)
        , symbol_(symbolPath(symbol, symbolSize, weight))
        , symbolSize_(symbolSize)
        , symbolColor_(symbolColor)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        // The disc is centred whatever the widget's size: in the 138 area it spans 12 to 126 on
        // both axes.
        const QRectF disc(centre - QPointF(discDiameter / 2, discDiameter / 2),
                          QSizeF(discDiameter, discDiameter));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawEllipse(disc);
        painter.setPen(QPen(ring_, 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel, so the 1-pixel ring lies inside the disc's edge instead of
        // straddling it.
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        // The path starts at its own origin, so shifting by half its size centres it: a 39 symbol
        // starts 19.5 left of and above the centre.
        painter.translate(centre - QPointF(symbolSize_ / 2, symbolSize_ / 2));
        painter.fillPath(symbol_, symbolColor_);
    }

private:
    QColor fill_;
    QColor ring_;
    QPainterPath symbol_;
    double symbolSize_;
    QColor symbolColor_;
};

// A space that never shrinks below its least height. The two around the status grow only where
// nothing else takes the room (Minimum); the last, above the footer, takes what the transcript
// section leaves (MinimumExpanding), so the status keeps its place whatever the section shows.
QSpacerItem *flexibleSpace(int atLeast, QSizePolicy::Policy policy = QSizePolicy::Minimum)
{
    return new QSpacerItem(0, atLeast, QSizePolicy::Minimum, policy);
}

} // namespace

// Feedback outranks everything, then an error once idle, then the plain state. For example, idle
// with an error and failed audio gives the red error with Retry, and recording with an error still
// gives Recording….
HomeView::Status HomeView::status(DictationState state, bool hasError, bool hasFailedAudio, Feedback feedback)
{
    if (feedback == Feedback::delivered)
        return {Orb::delivered, u"Delivered"_s, Theme::green(), false};
    if (feedback == Feedback::copied)
        return {Orb::delivered, u"Copied"_s, Theme::green(), false};
    if (hasError && state == DictationState::idle)
        return {Orb::error, u"Something went wrong"_s, Theme::red(), hasFailedAudio};
    switch (state) {
    case DictationState::idle:
        return {Orb::microphone, u"Ready"_s, Theme::textPrimary(), false};
    case DictationState::recording:
        return {Orb::recording, u"Recording…"_s, Theme::accent(), false};
    case DictationState::transcribing:
        return {Orb::transcribing, u"Transcribing…"_s, Theme::violet(), false};
    }
    // Reached only for a state outside the enum.
    return {Orb::microphone, u"Ready"_s, Theme::textPrimary(), false};
}

HomeView::HomeView(std::function<void()> onOpenPreferences, std::function<void()> onShowOnboarding,
                   std::function<void()> onQuit, QWidget *parent)
    : QWidget(parent)
    , dictation_(DictationManager::shared())
    , recentTranscripts_(RecentTranscriptStore::shared())
    , onOpenPreferences_(std::move(onOpenPreferences))
    , onShowOnboarding_(std::move(onShowOnboarding))
    , onQuit_(std::move(onQuit))
{
    setObjectName(u"homeView"_s);
    WindowLook::paintBackground(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A layout rather than a QStackedWidget: that is a frame, whose painting (of no frame) ran
    // at every frame of the recording dot's glow over it.
    pages_ = new QStackedLayout;
    // The page stack fills the whole view with no margins.
    layout->addLayout(pages_);
    mainPage_ = buildMainPage();
    pages_->addWidget(mainPage_);
    // Renders once before observing, so the page shows the present state at once.
    render();
    // The first callback only reads the values render() uses. The second redraws from them.
    followObservation(
        this, [this] { observe(); }, [this] { render(); });
}

HomeView::~HomeView() = default;

void HomeView::setQuitOffered(bool offered)
{
    // Without an onQuit callback there is no button or shortcut, and the call does nothing.
    if (!quitButton_)
        return;
    quitButton_->setVisible(offered);
    quitShortcut_->setEnabled(offered);
}

bool HomeView::isQuitOffered() const
{
    // The shortcut's enabled flag records the offer, because the button's own visibility also
    // depends on the window being shown.
    return quitButton_ != nullptr && quitShortcut_->isEnabled();
}

QWidget *HomeView::buildMainPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"homeMainPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new WendleWordmark(22, Theme::textPrimary(), page), 0, Qt::AlignVCenter);
    header->addStretch(1);
    // Starts dim. render() lightens it once any transcript is kept.
    recentsButton_ = new CircleButton(Symbol::clockArrowCirclepath, 14, SymbolWeight::medium,
                                      Theme::textTertiary(), 32, page);
    recentsButton_->setObjectName(u"recentsButton"_s);
    recentsButton_->setAccessibleName(u"Recent transcripts"_s);
    recentsButton_->setToolTip(u"Recent transcripts"_s);
    connect(recentsButton_, &QAbstractButton::clicked, this, &HomeView::showRecents);
    header->addWidget(recentsButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // At least 48 above the hero and 34 below it, growing only where nothing else takes the room.
    column->addItem(flexibleSpace(48));
    hero_ = buildStatusHero();
    hero_->setParent(page);
    column->addWidget(hero_);
    column->addItem(flexibleSpace(34));

    transcriptSection_ = new QVBoxLayout;
    transcriptSection_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(transcriptSection_);
    // The card's body gives way before this space does, so the footer never touches the card.
    column->addItem(flexibleSpace(10, QSizePolicy::MinimumExpanding));

    auto *footer = new QHBoxLayout;
    // The Quit controls exist only when a quit callback was given.
    if (onQuit_) {
        quitButton_ = new QPushButton(u"Quit Wendle"_s, page);
        quitButton_->setObjectName(u"quitButton"_s);
        quitButton_->setAccessibleName(u"Quit Wendle"_s);
        // The tooltip shows the platform's own text for the Quit key.
        quitButton_->setToolTip(QKeySequence(QKeySequence::Quit).toString(QKeySequence::NativeText));
        WindowLook::makeBordered(quitButton_, WindowLook::ControlSize::regular);
        connect(quitButton_, &QPushButton::clicked, this, [this] { onQuit_(); });
        footer->addWidget(quitButton_);
        // The tray menu's shortcut, for the window that stands in for it.
        quitShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
        connect(quitShortcut_, &QShortcut::activated, this, [this] { onQuit_(); });
        // Starts hidden and disabled until the owner offers Quit.
        setQuitOffered(false);
    }
    footer->addStretch(1);
    auto *preferences = new QPushButton(u"Preferences…"_s, page);
    preferences->setObjectName(u"preferencesButton"_s);
    WindowLook::makeBordered(preferences, WindowLook::ControlSize::regular);
    connect(preferences, &QPushButton::clicked, this, &HomeView::openPreferences);
    footer->addWidget(preferences);
    column->addLayout(footer);

    // The recording dot glows beyond the orb area, so it hangs over the page rather than
    // inside the area, which would clip its glow.
    recordingDot_ = new LiquidDot(Theme::accent(), 81, true, page);
    recordingDot_->setObjectName(u"recordingDot"_s);
    // Hidden until render() shows the recording orb.
    recordingDot_->hide();
    // A move or resize of either one moves the dot with them. The hero is watched too, because the
    // orb area gets no Move event when only the hero moves.
    orbArea_->installEventFilter(this);
    hero_->installEventFilter(this);
    return page;
}

QWidget *HomeView::buildStatusHero()
{
    auto *hero = new QWidget;
    auto *stack = new QVBoxLayout(hero);
    stack->setContentsMargins(0, 12, 0, 8);
    stack->setSpacing(12);

    orbArea_ = new QWidget(hero);
    orbArea_->setObjectName(u"statusOrb"_s);
    orbArea_->setFixedSize(orbAreaSide, orbAreaSide);
    orbs_ = new QStackedLayout(orbArea_);
    // The stack's index is set from Orb's value, so the insertion order below must follow the
    // enum.
    orbs_->setContentsMargins(0, 0, 0, 0);
    // In the order of Orb.
    orbs_->addWidget(new DiscOrb(Colors::withAlpha(Theme::green(), 0.13),
                                 Colors::withAlpha(Theme::green(), 0.45), Symbol::checkmark, 39,
                                 SymbolWeight::bold, Theme::green()));
    // Index 1, the error: a bare pictogram with no disc.
    auto *error = new QWidget;
    auto *errorLayout = new QVBoxLayout(error);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(
        new PictogramView(Symbol::exclamationmarkCircleFill, 63, SymbolWeight::regular, Theme::red()), 0,
        Qt::AlignCenter);
    orbs_->addWidget(error);
    // Index 2, the idle microphone.
    orbs_->addWidget(new DiscOrb(Theme::surfaceRaised(), Theme::hairline(), Symbol::micFill, 39,
                                 SymbolWeight::regular, Theme::textPrimary()));
    // Index 3, recording.
    orbs_->addWidget(new QWidget); // the recording dot hangs over this empty place
    // Index 4, transcribing: a 114 spinner, the same size as the disc, centred in the area.
    auto *spinnerPlace = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPlace);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(new OrbSpinner(Theme::violet(), 114, 9.0), 0, Qt::AlignCenter);
    orbs_->addWidget(spinnerPlace);
    stack->addWidget(orbArea_, 0, Qt::AlignHCenter);

    // It lies under the recording dot's glow, which repaints it at every frame.
    statusText_ = new CachedLabel(hero);
    // Starts empty. render() sets its text and colour.
    WindowLook::styleLabel(statusText_, QString(), 15, QFont::DemiBold, Theme::textPrimary());
    statusText_->setObjectName(u"statusText"_s);
    statusText_->setAlignment(Qt::AlignCenter);
    stack->addWidget(statusText_, 0, Qt::AlignHCenter);

    // Hidden until status() asks for Retry.
    retryButton_ = new QPushButton(u"Retry"_s, hero);
    retryButton_->setObjectName(u"retryButton"_s);
    WindowLook::makeBordered(retryButton_, WindowLook::ControlSize::small);
    retryButton_->hide();
    connect(retryButton_, &QPushButton::clicked, this, &HomeView::retry);
    stack->addWidget(retryButton_, 0, Qt::AlignHCenter);
    return hero;
}

QWidget *HomeView::buildTranscriptCard(const RecentTranscript &transcript)
{
    auto *card = new QWidget;
    card->setObjectName(u"transcriptCard"_s);
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->addWidget(WindowLook::caption(u"Recent transcript"_s, card), 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto *copy = new QPushButton(
        symbolIcon(Symbol::docOnDoc, 11, SymbolWeight::semibold, Theme::textPrimary()), u"Copy"_s, card);
    copy->setObjectName(u"copyButton"_s);
    WindowLook::makeBordered(copy, WindowLook::ControlSize::small);
    // The lambda holds its own copy of the transcript, so Copy writes the text this card was built
    // from.
    connect(copy, &QPushButton::clicked, this, [this, transcript] { copyTranscript(transcript); });
    header->addWidget(copy, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    auto *body = new RoundedPanel(10, Theme::surface(), Theme::hairline(), 1, card);
    body->setObjectName(u"transcriptBody"_s);
    // The window keeps its size whatever it shows, and the hero, header and footer above and
    // below with their least spacings leave less than the 260 the card would take at its least:
    // the body takes the height that remains, up to 300, and its text scrolls inside.
    body->setMinimumHeight(bodyLeastHeight);
    body->setMaximumHeight(300);
    // Expanding, so the body takes the leftover height between 80 and 300.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *bodyStack = new QVBoxLayout(body);
    bodyStack->setContentsMargins(0, 0, 0, 0);
    bodyStack->setSpacing(0);

    auto *scroll = new QScrollArea(body);
    scroll->setObjectName(u"transcriptScroll"_s);
    WindowLook::makeQuietScrollArea(scroll);
    auto *textHolder = new QWidget;
    auto *textLayout = new QVBoxLayout(textHolder);
    // No bottom margin: the meta line below brings its own 14 at the bottom.
    textLayout->setContentsMargins(14, 14, 14, 0);
    auto *text = new TextBlock(transcript.text, textHolder);
    text->setObjectName(u"transcriptText"_s);
    text->setFont(WindowLook::font(13, QFont::DemiBold));
    text->setTextColor(Theme::textPrimary());
    text->setSelectable(true);
    textLayout->addWidget(text);
    // Keeps short text at the top of the scroll area.
    textLayout->addStretch(1);
    WindowLook::setQuietScrollContent(scroll, textHolder);
    bodyStack->addWidget(scroll, 1);
    bodyStack->addSpacing(8);

    // The meta line's holder, which renderTranscriptSection refills on every render.
    cardMetaHolder_ = new QWidget(body);
    auto *metaLayout = new QVBoxLayout(cardMetaHolder_);
    metaLayout->setContentsMargins(14, 0, 14, 14);
    bodyStack->addWidget(cardMetaHolder_);
    stack->addWidget(body);
    return card;
}

QWidget *HomeView::buildEmptyState()
{
    auto *empty = new QWidget;
    empty->setObjectName(u"emptyTranscriptState"_s);
    auto *stack = new QVBoxLayout(empty);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // The title and text start empty. renderTranscriptSection finds them by these object names and
    // fills them according to whether history is on.
    QLabel *title = WindowLook::caption(QString(), empty);
    title->setObjectName(u"emptyTitle"_s);
    stack->addWidget(title);
    QLabel *text = WindowLook::label(QString(), 12, QFont::DemiBold, Theme::textSecondary(), empty);
    text->setObjectName(u"emptyText"_s);
    text->setWordWrap(true);
    stack->addWidget(text);
    return empty;
}

// Each read is discarded. Only the act of reading the values matters here.
void HomeView::observe() const
{
    (void)dictation_.state();
    (void)dictation_.error();
    (void)dictation_.failedAudioURL();
    (void)recentTranscripts_.items();
    (void)recentTranscripts_.enabled();
    (void)dictation_.lastDeliveryMode();
    (void)showDelivered_.get();
}

std::optional<QUuid> HomeView::newestId() const
{
    // The first item is taken as the newest.
    const QList<RecentTranscript> &items = recentTranscripts_.items();
    if (items.isEmpty())
        return std::nullopt;
    return items.first().id;
}

void HomeView::render()
{
    const std::optional<QUuid> newest = newestId();
    // Before the first show nothing counts as new. After it, each change of the newest id,
    // including to or from none, is handled once.
    if (shownOnce_ && newest != drawnNewestId_) {
        drawnNewestId_ = newest;
        handleLatestTranscriptChange(newest);
    }

    const DictationState state = dictation_.state();
    const bool hasError = dictation_.error() != nullptr;
    const bool hasFailedAudio = dictation_.failedAudioURL().has_value();
    // Feedback shows only while idle with no error, so a new recording replaces it at once.
    const bool showingFeedback = showDelivered_.get() && state == DictationState::idle && !hasError;
    Feedback feedback = Feedback::none;
    if (showingFeedback) {
        // The pill's rule, so both say the same of one dictation. The store keeps a transcript
        // before it is delivered, but the feedback shows only once the engine is idle again,
        // when the delivery mode is that transcript's.
        const bool copied =
            PillController::outcomeDisplay(dictation_.lastDeliveryMode()).first == PillDisplayState::copied();
        feedback = copied ? Feedback::copied : Feedback::delivered;
    }
    const Status current = status(state, hasError, hasFailedAudio, feedback);

    // The index works only because the orb stack was filled in Orb's order.
    orbs_->setCurrentIndex(int(current.orb));
    orbArea_->setProperty("orb", orbName(current.orb));
    recordingDot_->setVisible(current.orb == Orb::recording);
    if (current.orb == Orb::recording) {
        placeRecordingDot();
        // Puts the dot above its sibling widgets on the page, over the hero.
        recordingDot_->raise();
    }
    statusText_->setText(current.text);
    Colors::setTextColor(statusText_, current.color);
    retryButton_->setVisible(current.showsRetry);

    const QList<RecentTranscript> &items = recentTranscripts_.items();
    // Dimmer while nothing is kept.
    recentsButton_->setSymbolColor(items.isEmpty() ? Theme::textTertiary() : Theme::textSecondary());
    // Runs on every render, but rebuilds the card only when the newest transcript differs from the
    // drawn one.
    renderTranscriptSection(recentTranscripts_.enabled(), items);
}

void HomeView::renderTranscriptSection(bool enabled, const QList<RecentTranscript> &items)
{
    const bool showCard = enabled && !items.isEmpty();
    // The same card is kept when the newest item equals the one drawn, by RecentTranscript's
    // equality.
    const bool sameCard = showCard && cardTranscript_ && *cardTranscript_ == items.first();
    if (!sameCard) {
        // A new transcript gets a new card; the same one keeps its scroll position and
        // selection, and only its relative time is worked out again.
        if (transcriptContent_) {
            transcriptSection_->removeWidget(transcriptContent_);
            // Taken out of the layout now and deleted once control is back in the event loop.
            transcriptContent_->deleteLater();
            transcriptContent_ = nullptr;
        }
        cardTranscript_.reset();
        // The holder belonged to the old card, so it is cleared with it.
        cardMetaHolder_ = nullptr;
        if (showCard) {
            cardTranscript_ = items.first();
            transcriptContent_ = buildTranscriptCard(items.first());
        } else {
            transcriptContent_ = buildEmptyState();
        }
        transcriptContent_->setParent(mainPage_);
        transcriptSection_->addWidget(transcriptContent_);
        // The card's body takes the room the spaces leave, up to its largest height; the empty
        // state keeps its own, and the room goes to the space above the footer.
        static_cast<QBoxLayout *>(mainPage_->layout())
            ->setStretchFactor(transcriptSection_, showCard ? 1 : 0);
    }

    if (showCard) {
        QLayout *metaLayout = cardMetaHolder_->layout();
        // Empties the holder, deleting the old meta line and its layout item, so only one line
        // shows.
        while (QLayoutItem *old = metaLayout->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        // Built again on each render from the newest transcript.
        auto *meta =
            new TranscriptMetaLine(items.first(), TranscriptMetaLine::EngineStyle::name, cardMetaHolder_);
        meta->setObjectName(u"transcriptMeta"_s);
        metaLayout->addWidget(meta);
        return;
    }
    // Reached only with the empty state, whose two labels were given these names in
    // buildEmptyState.
    auto *title = transcriptContent_->findChild<QLabel *>(u"emptyTitle"_s);
    auto *text = transcriptContent_->findChild<QLabel *>(u"emptyText"_s);
    if (enabled) {
        title->setText(u"No recent transcript yet"_s.toUpper());
        text->setText(
            u"Hold the fn key, speak, release — your latest transcript will appear here and on the recents page."_s);
    } else {
        title->setText(u"Recent transcript is off"_s.toUpper());
        text->setText(
            u"Turn transcript history back on in Preferences if you want quick access to recent ones."_s);
    }
}

void HomeView::placeRecordingDot()
{
    if (!recordingDot_ || !orbArea_ || !mainPage_)
        return;
    // The dot is a child of the page, not of the area, so the centre is mapped into page
    // coordinates: a 138 area at (100, 200) in the page gives (168, 268).
    const QPoint centre = orbArea_->mapTo(mainPage_, orbArea_->rect().center());
    // Then offsets by half the dot's size so both centres meet.
    recordingDot_->move(centre - QPoint(recordingDot_->width() / 2, recordingDot_->height() / 2));
}

bool HomeView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == orbArea_ || watched == hero_)
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeRecordingDot();
    // Never consumes the event.
    return QWidget::eventFilter(watched, event);
}

void HomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show records the starting point. Later shows keep what was seen.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // Transcripts kept before the window first showed do not count as new, so opening the window
    // shows no Delivered.
    latestSeenTranscriptID_ = newestId();
    drawnNewestId_ = latestSeenTranscriptID_;
    // The layout has its real geometry by now, so the dot can be placed.
    placeRecordingDot();
}

bool HomeView::isShowingCopied() const
{
    // True while either feedback shows: the flag is set, and the engine is idle with no error.
    return showDelivered_.peek() && dictation_.state() == DictationState::idle && !dictation_.error();
}

void HomeView::showRecents()
{
    // Repeated clicks do nothing while the recents page is showing.
    if (page_ == Page::recents)
        return;
    page_ = Page::recents;
    // The back callback holds a weak pointer to the view and does nothing once the view is gone.
    recentsPage_ = new RecentTranscriptsView(recentTranscripts_, [self = QPointer<HomeView>(this)] {
        if (self)
            self->showMain();
    });
    pages_->addWidget(recentsPage_);
    pages_->setCurrentWidget(recentsPage_);
}

void HomeView::showMain()
{
    if (page_ == Page::main)
        return;
    page_ = Page::main;
    pages_->setCurrentWidget(mainPage_);
    // The page is built for each visit; it runs its back callback from its own button, so it
    // goes once that click has returned.
    if (recentsPage_) {
        pages_->removeWidget(recentsPage_);
        recentsPage_->deleteLater();
    }
}

void HomeView::retry()
{
    // The task holds only a reference to the shared manager, not to the view.
    spawnTask([&dictation = dictation_](CancellationToken) -> QCoro::Task<void> {
        // The engine stores a failure itself; the status shows it. Named (GCC 12, see Task.h).
        auto retrying = dictation.retryLast();
        (void)co_await std::move(retrying);
    });
}

void HomeView::copyTranscript(const RecentTranscript &transcript)
{
    Pasteboard::general().writeText(transcript.text);
}

void HomeView::openPreferences()
{
    // Does nothing without a callback.
    if (onOpenPreferences_)
        onOpenPreferences_();
}

void HomeView::handleLatestTranscriptChange(std::optional<QUuid> newest)
{
    const std::optional<QUuid> seen = latestSeenTranscriptID_;
    // Feedback needs a newest transcript that replaced another one and no stored error. The very
    // first transcript ever, when seen is empty, shows nothing.
    if (seen && newest && *seen != *newest && !dictation_.error()) {
        // Stops the previous timer, so the feedback runs its full time from the newest transcript.
        deliveredTask_.cancel();
        showDelivered_.set(true);
        deliveredTask_ =
            spawnTask([self = QPointer<HomeView>(this)](CancellationToken token) -> QCoro::Task<void> {
                try {
                    // Named (GCC 12, see Task.h).
                    auto sleeping = wendle::sleep(deliveredDuration, token);
                    // A cancellation ends the wait early, either with the caught exception or
                    // without one. Both cases reach the token check below.
                    co_await std::move(sleeping);
                } catch (const CancellationError &) {}
                // A newer transcript replaced this task: its own task ends the feedback.
                HomeView *view = self.data();
                if (token.isCancelled() || view == nullptr)
                    co_return;
                view->showDelivered_.set(false);
                // Drops the finished task's handle, so a later cancel has no ended task to stop.
                view->deliveredTask_.reset();
            });
    }
    // Recorded even when no feedback shows, so the next change is compared with this one.
    latestSeenTranscriptID_ = newest;
}

} // namespace wendle
