#include "TimelineView.h"

#include "FramePainting.h"
#include "ViewImage.h"

#include "core/Clock.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace wendle {

namespace {

// A frame no more often than the screen shows one, and at most 60 a second: the views' motions
// are slow enough that more would only cost.
int frameIntervalMs()
{
    double rate = 60;
    if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() >= 1)
        rate = std::min(rate, screen->refreshRate());
    return int(std::ceil(1000 / rate));
}

class FrameTicker : public QObject {
public:
    FrameTicker()
        : QObject(QCoreApplication::instance())
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (TimelineView *view : views_)
                view->requestFrame();
        });
    }
    ~FrameTicker() override;

    void add(TimelineView *view)
    {
        views_.push_back(view);
        if (!timer_.isActive())
            timer_.start(frameIntervalMs());
    }

    void remove(TimelineView *view)
    {
        std::erase(views_, view);
        if (views_.empty())
            timer_.stop();
    }

    int count() const { return int(views_.size()); }

private:
    QTimer timer_;
    std::vector<TimelineView *> views_;
};

// Whether a pixel of the screen is more than a level of 255 off the new frame's in a channel.
bool differs(quint32 shown, quint32 next)
{
    if (shown == next)
        return false;
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((shown >> shift) & 0xff);
        const int b = int((next >> shift) & 0xff);
        if (a - b > 1 || b - a > 1)
            return true;
    }
    return false;
}

// Marks the columns (in points) of a row's pixels that differ by more than a level; true if any.
// Most of a frame's pixels are as they were: four at a time is what keeps this a few
// microseconds a frame.
bool markDifferences(const uchar *shown, const uchar *next, int width, qreal ratio, uchar *marked)
{
    bool any = false;
    int x = 0;
#ifdef __SSE2__
    const __m128i one = _mm_set1_epi8(1);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(shown + 4 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(next + 4 * x));
        // Each channel's distance, less the one level let through: a pixel differs where any is left.
        const __m128i beyond = _mm_subs_epu8(_mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)), one);
        const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(beyond, zero)));
        if (same == 0xf)
            continue;
        any = true;
        for (int k = 0; k < 4; ++k)
            if (!(same & (1 << k)))
                marked[size_t((x + k) / ratio)] = 1;
    }
#endif
    for (; x < width; ++x) {
        quint32 a;
        quint32 b;
        std::memcpy(&a, shown + 4 * x, 4);
        std::memcpy(&b, next + 4 * x, 4);
        if (differs(a, b)) {
            marked[size_t(x / ratio)] = 1;
            any = true;
        }
    }
    return any;
}

// Brings the screen's picture to the next frame where it differs from it and says where, in the
// widget's coordinates from the pictures' top left: bands of a few rows, each the runs of
// columns where a pixel of the band differs, runs a few points apart joined. A turning glow
// changes a few thousand of its tens of thousands of pixels a frame, most by one level and
// scattered, so a pixel within a level of the new frame stays as it is: the screen stays within
// a level of each frame and a frame repaints a tenth as many pixels. Bands keep the region a few
// dozen rectangles, each of which Qt paints and sends to the X server on its own.
QRegion bringUpToDate(QImage &shown, const QImage &next, qreal ratio)
{
    constexpr int bandPoints = 8;
    constexpr int joinPoints = 8;
    const int width = next.width();
    const int height = next.height();
    const int columns = int(std::ceil(width / ratio));
    const int rowsInAll = int(std::ceil(height / ratio));
    std::vector<uchar> marked(size_t(columns), 0);
    std::vector<QRect> rects;
    for (int band = 0; band < rowsInAll; band += bandPoints) {
        const int top = int(std::floor(band * ratio));
        const int bottom = std::min(height, int(std::ceil((band + bandPoints) * ratio)));
        std::fill(marked.begin(), marked.end(), 0);
        bool any = false;
        for (int y = top; y < bottom; ++y)
            any |=
                markDifferences(shown.constScanLine(y), next.constScanLine(y), width, ratio, marked.data());
        if (!any)
            continue;
        const int rows = std::min(bandPoints, rowsInAll - band);
        int x = 0;
        while (x < columns) {
            while (x < columns && !marked[size_t(x)])
                ++x;
            if (x == columns)
                break;
            const int left = x;
            int right = x;
            while (x < columns && x - right < joinPoints) {
                if (marked[size_t(x)])
                    right = x + 1;
                ++x;
            }
            rects.emplace_back(left, band, right - left, rows);
            const int from = int(std::floor(left * ratio));
            const int to = std::min(width, int(std::ceil(right * ratio)));
            for (int y = top; y < bottom; ++y)
                std::memcpy(shown.scanLine(y) + size_t(from) * 4, next.constScanLine(y) + size_t(from) * 4,
                            size_t(to - from) * 4);
            x = right;
        }
    }
    QRegion region;
    // The bands come sorted and apart, as a region keeps its rectangles.
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

// Owned by the application object, so the timer never outlives the event loop it runs on.
FrameTicker *tickerInstance = nullptr;

FrameTicker::~FrameTicker()
{
    tickerInstance = nullptr;
}

FrameTicker &ticker()
{
    if (!tickerInstance)
        tickerInstance = new FrameTicker();
    return *tickerInstance;
}

} // namespace

// Lies over the view's parent and paints the view's picture over the view's paintedRect().
class TimelineView::Spill final : public QWidget {
public:
    Spill(TimelineView *view, QWidget *parent)
        : QWidget(parent)
        , view_(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QPointF origin;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-origin);
        view_->paintAt(painter, now());
    }

private:
    TimelineView *view_;
};

TimelineView::TimelineView(QWidget *parent)
    : QWidget(parent)
{}

TimelineView::~TimelineView()
{
    setRegistered(false);
    delete spill_;
}

QImage TimelineView::frameImage(double t, qreal devicePixelRatio) const
{
    const QRectF area = paintedRect();
    return paintedImage(area.size(), devicePixelRatio, [&](QPainter &painter) {
        painter.translate(-area.topLeft());
        paintFrame(painter, t);
    });
}

QRectF TimelineView::paintedRect() const
{
    return QRectF(rect());
}

void TimelineView::requestFrame()
{
    if (changedPixelsOnly_) {
        // A window that shows nothing (on another desktop, say) is painted whole once it does again.
        const QWindow *handle = window()->windowHandle();
        if (isVisible() && handle && handle->isExposed())
            updateArea(advanceShownFrame(now()));
        else
            shown_ = QImage();
        return;
    }
    const QRegion next = frameRegion(now());
    QRegion frame = next | painted_;
    // Two frames of a rectangle lie mostly over each other: their bounding rectangle repaints
    // little more, and keeps the painting under a one-rectangle clip, which Qt blends fastest.
    if (next.rectCount() <= 1 && painted_.rectCount() <= 1)
        frame = frame.boundingRect();
    // Whatever is painted from here on is the next frame or newer.
    painted_ = QRegion();
    updateArea(frame);
}

void TimelineView::updateArea(const QRegion &region)
{
    if (region.isEmpty())
        return;
    if (spill_)
        spill_->update(region.translated(-spill_->origin.toPoint()));
    else
        update(region);
}

void TimelineView::paintFrameImage(QImage &image, const QRect &area, qreal ratio, double t) const
{
    const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
    if (image.size() != pixels || image.devicePixelRatio() != ratio) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    paintFrame(painter, t);
}

QRegion TimelineView::advanceShownFrame(double t)
{
    const QRect area = paintedRect().toAlignedRect();
    const qreal ratio = devicePixelRatioF();
    paintFrameImage(next_, area, ratio, t);
    if (shown_.size() != next_.size() || shown_.devicePixelRatio() != ratio || shownArea_ != area) {
        const QRegion changed = QRegion(area) | QRegion(shownArea_);
        shown_ = next_.copy();
        shownArea_ = area;
        return changed;
    }
    return bringUpToDate(shown_, next_, ratio).translated(area.topLeft());
}

void TimelineView::setRepaintsChangedPixelsOnly(bool changedOnly)
{
    changedPixelsOnly_ = changedOnly;
    pictureChanged();
}

void TimelineView::pictureChanged()
{
    shown_ = QImage();
    next_ = QImage();
    updateArea(QRegion(paintedRect().toAlignedRect()) | QRegion(shownArea_));
}

QRegion TimelineView::frameRegion(double) const
{
    return paintedRect().toAlignedRect();
}

// Every painting counts, not only the last: an expose of part of the window paints a newer frame
// there while an older one stays on the screen elsewhere.
void TimelineView::paintAt(QPainter &painter, double t)
{
    // A frame is painted into an image and that image drawn, wherever it goes, so that a picture
    // of the window (at any ratio) shows what the window does. The window's own painting shows
    // the frame of the last tick, the one the next tick is compared with, or, without ticks, this
    // moment's; a picture of it is painted afresh.
    const QTransform toDevice = painter.deviceTransform();
    if (changedPixelsOnly_ && toDevice.type() <= QTransform::TxScale && toDevice.m11() == toDevice.m22()) {
        const QRect area = paintedRect().toAlignedRect();
        const qreal ratio = devicePixelRatioF();
        QBackingStore *store = window()->backingStore();
        const bool intoWindow = toDevice.m11() == ratio && store && painter.paintEngine()
            && painter.paintEngine()->paintDevice() == store->paintDevice();
        if (!intoWindow) {
            QImage picture;
            paintFrameImage(picture, area, toDevice.m11(), t);
            drawOnDevicePixels(painter, picture, toDevice.mapRect(QRectF(area)).toAlignedRect());
            return;
        }
        if (!registered_ || shown_.isNull() || shown_.devicePixelRatio() != ratio || shownArea_ != area)
            updateArea(advanceShownFrame(t));
        drawOnDevicePixels(painter, shown_, toDevice.mapRect(QRectF(shownArea_)).toAlignedRect());
        return;
    }
    painted_ |= frameRegion(t);
    paintFrame(painter, t);
}

void TimelineView::paintedRectChanged()
{
    syncSpill();
    requestFrame();
}

bool TimelineView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        syncSpill();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// The companion exists only while the picture reaches beyond the widget and there is a parent
// to lay it over; it stands just under the view (which then paints nothing), so it keeps the
// view's place among its siblings.
void TimelineView::syncSpill()
{
    const QRectF area = paintedRect();
    QWidget *parent = parentWidget();
    if (!parent || isWindow() || QRectF(rect()).contains(area)) {
        if (spill_) {
            delete spill_;
            update();
        }
        return;
    }
    Spill *spill = spill_.data();
    if (!spill) {
        spill = new Spill(this, parent);
        spill_ = spill;
        update();
    } else if (spill->parentWidget() != parent) {
        spill->setParent(parent);
    }
    const QRect covered = area.toAlignedRect();
    spill->origin = covered.topLeft();
    spill->setGeometry(covered.translated(pos()));
    spill->stackUnder(this);
    // A view hidden only because its parent is not shown yet follows the parent on its own.
    if (!isHidden())
        spill->show();
    else if (testAttribute(Qt::WA_WState_ExplicitShowHide))
        spill->hide();
}

double TimelineView::now()
{
    return std::chrono::duration<double>(Clock::shared().monotonic()).count();
}

int TimelineView::tickingViewCount()
{
    return tickerInstance ? tickerInstance->count() : 0;
}

void TimelineView::setTicks(bool ticks)
{
    ticks_ = ticks;
    setRegistered(ticks_ && isVisible());
    requestFrame();
}

void TimelineView::paintEvent(QPaintEvent *)
{
    if (spill_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAt(painter, now());
}

void TimelineView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setRegistered(ticks_);
}

void TimelineView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setRegistered(false);
}

void TimelineView::setRegistered(bool registered)
{
    if (registered == registered_)
        return;
    registered_ = registered;
    if (registered)
        ticker().add(this);
    else if (tickerInstance)
        tickerInstance->remove(this);
}

} // namespace wendle
