/*
 * Shows the recent transcripts screen: a header with back and clear buttons, a subtitle, a
 * scrolling content area and a privacy footer. render reads the store's enabled flag and items,
 * picks one of three states, and rebuilds the scrolled content whole: a history-off panel with a
 * button to turn history on, an empty panel, or one card per transcript with its text, meta line
 * and Copy button. followObservation is given observe, which only reads the two values render
 * depends on, and render as what to run. The buttons only call into the store or the pasteboard,
 * and their changes reach the screen through that observation.
 */
#include "RecentTranscriptsView.h"

#include "SymbolImage.h"
#include "TranscriptMetaLine.h"
#include "WindowLook.h"
#include "core/Observation.h"
#include "core/Pasteboard.h"
#include "engine/RecentTranscriptStore.h"
#include "status/Colors.h"
#include "status/FocusRing.h"
#include "status/TextBlock.h"
#include "status/Theme.h"
#include "status/WendleGlyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

// Shown for both the list and the empty state; only history off has a subtitle of its own.
const QString listSubtitle = u"Last 5 transcripts, kept on this computer only. Audio is never saved."_s;
const QString historyOffSubtitle = u"History is off. Wendle keeps no record of your transcripts."_s;

// The 72-point disc above a panel's texts, with a thin edge drawn inside it and a picture
// centred on it.
class PanelDisc : public QWidget {
public:
    // The layout reparents picture to the disc; fill may be a plain colour or a gradient.
    PanelDisc(QBrush fill, QWidget *picture, QWidget *parent = nullptr)
        : QWidget(parent)
        , fill_(std::move(fill))
    {
        setFixedSize(72, 72);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(picture, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawEllipse(QRectF(0, 0, 72, 72));
        painter.setPen(QPen(Theme::stroke(), 0.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by a quarter point so the half-point pen, centred on the path, spans 0 to 72 and
        // stays inside the disc: 0.25 − 0.25 = 0, 71.75 + 0.25 = 72.
        painter.drawEllipse(QRectF(0.25, 0.25, 71.5, 71.5));
    }

private:
    QBrush fill_;
};

// Only the body wraps, at maxWidth; the heading keeps its natural width.
QWidget *panelTexts(const QString &title, const QString &text, int maxWidth, QWidget *parent)
{
    auto *texts = new QWidget(parent);
    auto *stack = new QVBoxLayout(texts);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    QLabel *heading = WindowLook::label(title, 16, QFont::DemiBold, Theme::textPrimary(), texts);
    heading->setAlignment(Qt::AlignHCenter);
    stack->addWidget(heading, 0, Qt::AlignHCenter);
    QLabel *body = WindowLook::label(text, 13, QFont::DemiBold, Theme::textSecondary(), texts);
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    // A wrapped label in a centring layout is not asked for its height at its width: it is
    // given both. Its lines are centred, so the fixed width looks the same.
    body->setFixedSize(maxWidth, body->heightForWidth(maxWidth));
    stack->addWidget(body, 0, Qt::AlignHCenter);
    return texts;
}

} // namespace

// History off wins over items: enabled false with items still gives historyOff; only enabled with
// items gives list.
RecentTranscriptsView::State RecentTranscriptsView::state(bool enabled, bool hasItems)
{
    if (!enabled)
        return State::historyOff;
    return hasItems ? State::list : State::empty;
}

RecentTranscriptsView::RecentTranscriptsView(RecentTranscriptStore &recentTranscripts,
                                             std::function<void()> onNavigateHome, QWidget *parent)
    : QWidget(parent)
    , recentTranscripts_(recentTranscripts)
    , onNavigateHome_(std::move(onNavigateHome))
{
    setObjectName(u"recentTranscriptsView"_s);
    WindowLook::paintBackground(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 20, 22, 14);
    auto *back =
        new CircleButton(Symbol::chevronLeft, 13, SymbolWeight::semibold, Theme::textSecondary(), 32, this);
    back->setObjectName(u"backButton"_s);
    back->setAccessibleName(u"Back"_s);
    // An empty callback makes the back button do nothing.
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (onNavigateHome_)
            onNavigateHome_();
    });
    header->addWidget(back, 0, Qt::AlignVCenter);
    header->addStretch(1);
    QLabel *title =
        WindowLook::label(u"Recent transcripts"_s, 15, QFont::DemiBold, Theme::textPrimary(), this);
    title->setObjectName(u"recentsTitle"_s);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    // It starts in the dimmed colour; render sets whether it is enabled and its colour.
    trashButton_ =
        new CircleButton(Symbol::trash, 13, SymbolWeight::medium, Theme::textQuaternary(), 32, this);
    trashButton_->setObjectName(u"trashButton"_s);
    trashButton_->setAccessibleName(u"Clear history"_s);
    connect(trashButton_, &QAbstractButton::clicked, this, &RecentTranscriptsView::clearAll);
    header->addWidget(trashButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Empty at first; render sets its text.
    subtitle_ = WindowLook::label(QString(), 12, QFont::DemiBold, Theme::textSecondary(), this);
    subtitle_->setObjectName(u"recentsSubtitle"_s);
    subtitle_->setAlignment(Qt::AlignHCenter);
    subtitle_->setWordWrap(true);
    subtitle_->setContentsMargins(28, 0, 28, 8);
    column->addWidget(subtitle_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"recentsScroll"_s);
    WindowLook::makeQuietScrollArea(scroll_);
    column->addWidget(scroll_, 1);

    // Built before the first render, which sets whether it is shown.
    footer_ = buildPrivacyFooter();
    column->addWidget(footer_);
    // The first render runs at once, so the content exists before any change is observed.
    render();
    followObservation(
        this, [this] { observe(); }, [this] { render(); });
}

// The results are thrown away: only the reads matter, handed to followObservation as what to
// watch.
void RecentTranscriptsView::observe() const
{
    (void)recentTranscripts_.items();
    (void)recentTranscripts_.enabled();
}

void RecentTranscriptsView::render()
{
    const bool enabled = recentTranscripts_.enabled();
    const QList<RecentTranscript> &items = recentTranscripts_.items();
    const State current = state(enabled, !items.isEmpty());

    subtitle_->setText(current == State::historyOff ? historyOffSubtitle : listSubtitle);
    // Clearing is offered only in the list state; an empty or switched-off history has nothing to
    // clear.
    trashButton_->setEnabled(current == State::list);
    trashButton_->setSymbolColor(current == State::list ? Theme::textSecondary() : Theme::textQuaternary());
    footer_->setVisible(current == State::list);

    // The list is rebuilt whole: it holds five rows at most, and each row's relative time is
    // worked out again as it is drawn.
    auto *content = new QWidget;
    content->setObjectName(u"recentsContent"_s);
    auto *stack = new QVBoxLayout(content);
    // The bottom margin is 18 under a list and 24 under a panel.
    stack->setContentsMargins(22, 18, 22, current == State::list ? 18 : 24);
    stack->setSpacing(10);
    switch (current) {
    case State::historyOff:
        stack->addSpacing(44);
        stack->addWidget(buildHistoryOffPanel(), 0, Qt::AlignHCenter);
        break;
    case State::empty:
        stack->addSpacing(64);
        stack->addWidget(buildEmptyPanel(), 0, Qt::AlignHCenter);
        break;
    case State::list:
        for (const RecentTranscript &transcript : items)
            stack->addWidget(buildRow(transcript));
        break;
    }
    stack->addStretch(1);
    // The scroll position is read before the old content is deleted and set again afterwards, so a
    // rebuild keeps the reader's place; setValue clamps it to the bar's range.
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // takeWidget gives the old content back to the caller; deleting it frees the old rows and
    // their connections before the new content goes in.
    delete scroll_->takeWidget();
    WindowLook::setQuietScrollContent(scroll_, content);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget *RecentTranscriptsView::buildHistoryOffPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(u"historyOffPanel"_s);
    auto *stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(new PanelDisc(Theme::surface(),
                                   new PictogramView(Symbol::clockArrowCirclepath, 28, SymbolWeight::medium,
                                                     Theme::textSecondary())),
                     0, Qt::AlignHCenter);
    stack->addWidget(
        panelTexts(
            u"History is off"_s,
            u"Nothing is saved when you transcribe. Turn it back on in Preferences if you'd like quick access to recent ones."_s,
            272, panel),
        0, Qt::AlignHCenter);
    auto *turnOn = new QPushButton(u"Turn on history"_s, panel);
    turnOn->setObjectName(u"turnOnHistoryButton"_s);
    WindowLook::makeProminent(turnOn, Theme::accent());
    // The button only turns the store's flag on; the panel itself changes only when render runs
    // again.
    connect(turnOn, &QPushButton::clicked, this, &RecentTranscriptsView::turnOnHistory);
    stack->addSpacing(4);
    stack->addWidget(turnOn, 0, Qt::AlignHCenter);
    return panel;
}

QWidget *RecentTranscriptsView::buildEmptyPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(u"emptyPanel"_s);
    auto *stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    QColor glow = Theme::accent();
    glow.setAlphaF(0.14f);
    // Centred on the disc's middle (36, 36) with radius 42, longer than the disc's radius of 36,
    // so the edge sits at 36/42 ≈ 0.86 of the fade and keeps a faint accent tint.
    QRadialGradient gradient(QPointF(36, 36), 42);
    gradient.setColorAt(0, glow);
    gradient.setColorAt(1, Qt::transparent);
    // Given no parent; PanelDisc's layout reparents it.
    auto *glyph = new WendleGlyph(32, Theme::textSecondary(), 2);
    glyph->setFixedSize(32, 32);
    stack->addWidget(new PanelDisc(gradient, glyph), 0, Qt::AlignHCenter);
    stack->addWidget(
        panelTexts(u"Nothing yet"_s,
                   u"When you transcribe, the last few will live here so you can grab them again."_s, 260,
                   panel),
        0, Qt::AlignHCenter);
    return panel;
}

QWidget *RecentTranscriptsView::buildRow(const RecentTranscript &transcript)
{
    // Parentless until the caller adds it to the list's layout.
    auto *card = new RoundedPanel(16, Theme::surface(), Theme::hairline(), 0.5);
    card->setObjectName(u"transcriptRow"_s);
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(16, 14, 16, 14);
    stack->setSpacing(10);
    auto *text = new TextBlock(transcript.text, card);
    text->setObjectName(u"rowText"_s);
    text->setFont(WindowLook::font(14, QFont::DemiBold));
    text->setTextColor(Theme::textPrimary());
    text->setLineSpacing(3);
    // Selectable, so part of a transcript can be copied by hand as well as whole with the button.
    text->setSelectable(true);
    stack->addWidget(text);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new TranscriptMetaLine(transcript, TranscriptMetaLine::EngineStyle::badge, card), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);
    auto *copy = new QPushButton(
        symbolIcon(Symbol::docOnDoc, 10, SymbolWeight::semibold, Theme::textSecondary()), u"Copy"_s, card);
    copy->setObjectName(u"rowCopyButton"_s);
    copy->setFont(WindowLook::font(11, QFont::Medium));
    copy->setFixedHeight(24);
    copy->setCursor(Qt::PointingHandCursor);
    // A 0.5-point edge, drawn as a full pixel at half the stroke's opacity at 1x.
    QColor edge = Theme::stroke();
    edge.setAlphaF(edge.alphaF() * 0.75f);
    copy->setStyleSheet(
        u"QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 12px;"
        " padding: 0px 10px; }"
        "QPushButton:pressed { background: %3; }"_s.arg(Colors::css(Theme::textSecondary()),
                                                        Colors::css(edge), Colors::css(Theme::hairline()))
        + FocusRing::styleSheetRule(0, 10, 1));
    // The transcript is captured by value, so Copy writes the text the row was built from.
    connect(copy, &QPushButton::clicked, this, [this, transcript] { copyToPasteboard(transcript); });
    row->addWidget(copy, 0, Qt::AlignVCenter);
    stack->addLayout(row);
    return card;
}

QWidget *RecentTranscriptsView::buildPrivacyFooter()
{
    auto *holder = new QWidget(this);
    holder->setObjectName(u"privacyFooter"_s);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(22, 0, 22, 22);
    auto *capsule = new RoundedPanel(-1, Theme::surface(), Theme::hairline(), 0.5, holder);
    // Fixed at 34 points high; the side stretches below keep the capsule at its natural width,
    // centred.
    capsule->setFixedHeight(34);
    auto *row = new QHBoxLayout(capsule);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    row->addWidget(new PictogramView(Symbol::lock, 11, SymbolWeight::semibold, Theme::green(), capsule), 0,
                   Qt::AlignVCenter);
    QLabel *text =
        WindowLook::label(u"On-device · Never synced"_s, 11, QFont::Medium, Theme::textSecondary(), capsule);
    row->addWidget(text, 0, Qt::AlignVCenter);
    centre->addStretch(1);
    centre->addWidget(capsule);
    centre->addStretch(1);
    return holder;
}

void RecentTranscriptsView::clearAll()
{
    // Empties the list for every reader and removes "recentTranscripts"; whether history is on
    // stays as it is.
    recentTranscripts_.clear();
}

void RecentTranscriptsView::turnOnHistory()
{
    recentTranscripts_.setEnabled(true);
}

void RecentTranscriptsView::copyToPasteboard(const RecentTranscript &transcript)
{
    // Writes to the general pasteboard; nothing in the view changes.
    Pasteboard::general().writeText(transcript.text);
}

} // namespace wendle
