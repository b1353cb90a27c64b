#include "AtspiFocusInspector.h"

#include "AccessibilitySwitch.h"
#include "core/Logging.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atspi/atspi.h>

#include <unistd.h>

#include <optional>
#include <vector>

namespace wendle {

// Emitted at each focus event followed, for the deliveries that wait for one.
class FocusSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

namespace {

// A call into a hung application waits this long at most; the default is 800 ms per call.
constexpr int callTimeoutMs = 300;

// Times one call into another process. libatspi keeps no reason for most failed calls (a state
// set just comes back null) and words a time-out like any other error of the bus; but every
// other failure (the program gone, an interface it lacks) comes back at once, so a failed call
// that waited out the limit ran out of time.
class CallTimer {
public:
    CallTimer() { timer_.start(); }
    // Whether a call that failed did so by running out of time. libatspi gives a program it has
    // just met a longer limit, never a shorter one.
    bool ranOutOfTime() const { return timer_.elapsed() >= callTimeoutMs * 9 / 10; }

private:
    QElapsedTimer timer_;
};

// The fallback walk looks at no more elements than this, however large the window.
constexpr int walkLimit = 2000;

std::optional<AtspiRole> roleOf(AtspiAccessible *accessible, bool &timedOut);

// The element's states (null when libatspi has none to give). A query that fails comes back as
// a set holding "defunct" alone, as for an element that is gone: one that waited out the limit
// is a time-out.
AtspiStateSet *statesOf(AtspiAccessible *accessible, bool &timedOut)
{
    const CallTimer call;
    AtspiStateSet *states = atspi_accessible_get_state_set(accessible);
    if ((!states || atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT)) && call.ranOutOfTime())
        timedOut = true;
    return states;
}

bool contains(AtspiStateSet *states, AtspiStateType state)
{
    return states && atspi_state_set_contains(states, state);
}

// Whether typing (and so pasting) changes the element's text. The editable state alone does
// not say it: Qt reports a read-only line edit as editable and read-only at once.
bool typingAllowed(AtspiStateSet *states)
{
    return contains(states, ATSPI_STATE_EDITABLE) && !contains(states, ATSPI_STATE_READ_ONLY)
        && !contains(states, ATSPI_STATE_DEFUNCT);
}

struct AtspiElement final : FocusInspector::Element {
    explicit AtspiElement(AtspiAccessible *object)
        : accessible(object)
    {
        g_object_ref(accessible);
    }
    ~AtspiElement() override
    {
        if (states_)
            g_object_unref(states_);
        g_object_unref(accessible);
    }
    AtspiElement(const AtspiElement &) = delete;
    AtspiElement &operator=(const AtspiElement &) = delete;

    // One delivery asks about the element several times in a row; its states and its role are
    // each a round trip to the focused program (libatspi caches neither without its own main
    // loop), so they are fetched once per element, and a program that did not answer is not
    // waited for again.
    AtspiStateSet *states() const
    {
        if (!statesFetched_) {
            states_ = statesOf(accessible, timedOut);
            statesFetched_ = true;
        }
        return states_;
    }
    std::optional<AtspiRole> role() const
    {
        if (!roleFetched_) {
            role_ = roleOf(accessible, timedOut);
            roleFetched_ = true;
        }
        return role_;
    }

    AtspiAccessible *accessible;
    // Whether a question about the element ran out of time: a "no" built on it is unknown.
    mutable bool timedOut = false;

private:
    mutable AtspiStateSet *states_ = nullptr;
    mutable bool statesFetched_ = false;
    mutable std::optional<AtspiRole> role_;
    mutable bool roleFetched_ = false;
};

// A yes, or a no that is unknown when a question behind it ran out of time.
FocusInspector::Answer answer(bool yes, bool timedOut)
{
    using Answer = FocusInspector::Answer;
    return yes ? Answer::yes : timedOut ? Answer::timedOut : Answer::no;
}

bool hasState(AtspiAccessible *accessible, AtspiStateType state, bool &timedOut)
{
    AtspiStateSet *states = statesOf(accessible, timedOut);
    if (!states)
        return false;
    const bool has =
        atspi_state_set_contains(states, state) && !atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
    g_object_unref(states);
    return has;
}

bool takesTyping(AtspiAccessible *accessible, bool &timedOut)
{
    AtspiStateSet *states = statesOf(accessible, timedOut);
    const bool takes = typingAllowed(states);
    if (states)
        g_object_unref(states);
    return takes;
}

std::optional<AtspiRole> roleOf(AtspiAccessible *accessible, bool &timedOut)
{
    const CallTimer call;
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(accessible, &error);
    const bool failed = error || role == ATSPI_ROLE_INVALID;
    if (error)
        g_error_free(error);
    if (failed) {
        timedOut = timedOut || call.ranOutOfTime();
        return std::nullopt;
    }
    return role;
}

// Asked of the bus, not of the application, so a hung application costs nothing here.
guint processOf(AtspiAccessible *accessible)
{
    GError *error = nullptr;
    const guint pid = atspi_accessible_get_process_id(accessible, &error);
    if (error) {
        g_error_free(error);
        return 0;
    }
    return pid;
}

bool isOwnProcess(AtspiAccessible *accessible)
{
    return processOf(accessible) == guint(getpid());
}

// The events followed: focus changes, and window (de)activations, which tell when a followed
// element has lost the focus with its window without an event of its own.
constexpr const char *followedEvents[] = {"object:state-changed:focused", "window:activate",
                                          "window:deactivate"};

// Children are fetched one by one; each comes back referenced (or null on failure). A count
// that could not be read comes back as none, without an error, however it failed.
template <typename Visit>
void forEachChild(AtspiAccessible *parent, bool &timedOut, Visit &&visit)
{
    CallTimer call;
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(parent, &error);
    const bool failed = error || count <= 0;
    if (error)
        g_error_free(error);
    if (failed) {
        timedOut = timedOut || call.ranOutOfTime();
        return;
    }
    for (gint i = 0; i < count; ++i) {
        call = CallTimer();
        error = nullptr;
        AtspiAccessible *child = atspi_accessible_get_child_at_index(parent, i, &error);
        const bool childFailed = error || !child;
        if (error)
            g_error_free(error);
        if (childFailed) {
            if (child)
                g_object_unref(child);
            if (call.ranOutOfTime()) {
                // The others would each wait as long.
                timedOut = true;
                return;
            }
            continue;
        }
        const bool goOn = visit(child);
        g_object_unref(child);
        if (!goOn)
            return;
    }
}

// timedOut: whether the window's program ran out of time answering; the walk of its window
// ends there, as every further call would wait as long.
AtspiAccessible *findFocused(AtspiAccessible *root, int &budget, bool &timedOut)
{
    if (--budget < 0)
        return nullptr;
    AtspiStateSet *states = statesOf(root, timedOut);
    bool focused = false;
    bool managesDescendants = false;
    if (states) {
        focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        managesDescendants = atspi_state_set_contains(states, ATSPI_STATE_MANAGES_DESCENDANTS);
        g_object_unref(states);
    }
    if (focused)
        return static_cast<AtspiAccessible *>(g_object_ref(root));
    // Tables and lists that manage their descendants may hold millions of them.
    if (managesDescendants || timedOut)
        return nullptr;
    AtspiAccessible *found = nullptr;
    forEachChild(root, timedOut, [&](AtspiAccessible *child) {
        found = findFocused(child, budget, timedOut);
        return !found && budget > 0 && !timedOut;
    });
    return found;
}

struct Unref {
    void operator()(AtspiAccessible *accessible) const { g_object_unref(accessible); }
};
using OwnedAccessible = std::unique_ptr<AtspiAccessible, Unref>;

OwnedAccessible referenced(AtspiAccessible *accessible)
{
    return OwnedAccessible(static_cast<AtspiAccessible *>(g_object_ref(accessible)));
}

// Where a walk of the active windows found the focus, or an active window without one.
struct Search {
    OwnedAccessible focused;
    // The first active window that showed no focused element, and its application.
    OwnedAccessible activeWindow;
    OwnedAccessible application;
    // Whether a program ran out of time answering. It is passed over, as the focus may be in
    // another one.
    bool timedOut = false;
};

Search findInActiveWindow()
{
    Search search;
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return search;
    int budget = walkLimit;
    forEachChild(desktop, search.timedOut, [&](AtspiAccessible *application) {
        if (isOwnProcess(application))
            return true;
        bool programTimedOut = false;
        forEachChild(application, programTimedOut, [&](AtspiAccessible *window) {
            atspi_accessible_clear_cache(window);
            if (!hasState(window, ATSPI_STATE_ACTIVE, programTimedOut))
                return !programTimedOut;
            search.focused.reset(findFocused(window, budget, programTimedOut));
            if (!search.focused && !search.activeWindow && !programTimedOut) {
                search.activeWindow = referenced(window);
                search.application = referenced(application);
            }
            return !search.focused && budget > 0 && !programTimedOut;
        });
        search.timedOut = search.timedOut || programTimedOut;
        return !search.focused && budget > 0;
    });
    g_object_unref(desktop);
    if (search.focused) {
        search.activeWindow.reset();
        search.application.reset();
    }
    return search;
}

// Whether the application builds the elements of its pages only once an assistive technology
// asks for them: Chromium's toolkit, in Chromium, Chrome, Edge, Brave and Electron's programs.
bool buildsElementsOnRequest(AtspiAccessible *application)
{
    GError *error = nullptr;
    gchar *toolkit = atspi_accessible_get_toolkit_name(application, &error);
    if (error)
        g_error_free(error);
    const bool chromium = toolkit && QByteArrayView(toolkit) == "Chromium";
    g_free(toolkit);
    return chromium;
}

} // namespace

AtspiFocusInspector::AtspiFocusInspector(QDBusConnection sessionBus)
    : sessionBus_(std::move(sessionBus))
    , focusSignal_(std::make_unique<FocusSignal>())
{
    // Listening from the start: a focus change seen now spares the first paste a walk of the
    // active window on the main thread (up to walkLimit elements, a slow call each).
    ensureListening();
}

AtspiFocusInspector::~AtspiFocusInspector()
{
    if (listener_) {
        for (const char *type : followedEvents)
            atspi_event_listener_deregister(listener_, type, nullptr);
        g_object_unref(listener_);
    }
    if (followed_)
        g_object_unref(followed_);
}

FocusInspector::Answer AtspiFocusInspector::isTrusted()
{
    // Qt and GTK applications only publish their widgets while the bus says accessibility is
    // enabled, so that flag is the grant.
    switch (AccessibilitySwitch::state(sessionBus_)) {
    case AccessibilitySwitch::State::enabled:
        return Answer::yes;
    case AccessibilitySwitch::State::disabled:
        return Answer::no;
    case AccessibilitySwitch::State::noAnswer:
        break;
    }
    return Answer::timedOut;
}

bool AtspiFocusInspector::ensureListening()
{
    if (listener_)
        return true;
    if (listenFailed_)
        return false;
    const int status = atspi_init();
    if (status != 0 && status != 1) {
        qCWarning(lcPlatform) << "accessibility: cannot reach the accessibility bus";
        listenFailed_ = true;
        return false;
    }
    atspi_set_timeout(callTimeoutMs, callTimeoutMs * 4);
    listener_ = atspi_event_listener_new(&AtspiFocusInspector::onFocusEvent, this, nullptr);
    GError *error = nullptr;
    for (const char *type : followedEvents) {
        if (atspi_event_listener_register(listener_, type, &error))
            continue;
        qCWarning(lcPlatform) << "accessibility: cannot follow focus:" << (error ? error->message : "");
        if (error)
            g_error_free(error);
        for (const char *registered : followedEvents)
            atspi_event_listener_deregister(listener_, registered, nullptr);
        g_object_unref(listener_);
        listener_ = nullptr;
        listenFailed_ = true;
        return false;
    }
    return true;
}

void AtspiFocusInspector::onFocusEvent(AtspiEvent *event, void *self)
{
    auto *inspector = static_cast<AtspiFocusInspector *>(self);
    const QByteArrayView type(event->type);
    if (!event->source) {
        // Nothing to follow.
    } else if (type.startsWith("window:")) {
        // Qt gives no focus event when a window gives up the keyboard, nor when it gets it back
        // with the same focus widget: a window of another program becoming active, or one of
        // the followed element's program going inactive, ends the following (a walk then finds
        // the focus). Activation comes before the new window's focus event, deactivation after.
        const bool sameProgram =
            inspector->followed_ && processOf(event->source) == inspector->followedProcess_;
        if (type == "window:activate" ? !sameProgram : sameProgram)
            inspector->follow(nullptr);
    } else if (event->detail1) {
        inspector->follow(isOwnProcess(event->source) ? nullptr : event->source);
        ++inspector->focusEvents_;
        QMetaObject::invokeMethod(inspector->focusSignal_.get(), &FocusSignal::changed, Qt::QueuedConnection);
    } else if (event->source == inspector->followed_) {
        inspector->follow(nullptr);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiFocusInspector::follow(AtspiAccessible *element)
{
    if (element)
        g_object_ref(element);
    if (followed_)
        g_object_unref(followed_);
    followed_ = element;
    followedProcess_ = element ? processOf(element) : 0;
}

FocusInspector::Focus AtspiFocusInspector::focusedElement()
{
    if (!ensureListening())
        return {};
    if (followed_) {
        auto element = std::make_shared<AtspiElement>(followed_);
        // The cached state may predate a focus change whose event is still queued.
        atspi_accessible_clear_cache(element->accessible);
        AtspiStateSet *states = element->states();
        if (contains(states, ATSPI_STATE_FOCUSED) && !contains(states, ATSPI_STATE_DEFUNCT))
            return Focus::of(element);
        // The program that had the focus did not answer, so where the focus is stays unknown;
        // a walk would only wait for it again.
        if (element->timedOut) {
            qCWarning(lcPlatform) << "accessibility: the focused program did not answer within"
                                  << callTimeoutMs << "ms";
            return Focus::unanswered();
        }
    }
    Search search = findInActiveWindow();
    if (search.focused) {
        auto element = std::make_shared<AtspiElement>(search.focused.get());
        follow(element->accessible);
        return Focus::of(element);
    }
    if (search.timedOut) {
        qCWarning(lcPlatform) << "accessibility: a program did not answer within" << callTimeoutMs
                              << "ms while the active window was searched";
        return Focus::unanswered();
    }
    if (!search.activeWindow)
        return {};
    const bool asked = askToPublish(search.application.get());
    return Focus::notShownIn(std::make_shared<AtspiElement>(search.activeWindow.get()), asked);
}

bool AtspiFocusInspector::askToPublish(AtspiAccessible *application)
{
    if (!buildsElementsOnRequest(application) || !askedToPublish_.insert(processOf(application)).second)
        return false;
    // Chromium takes a request for an element's attributes as an assistive technology at work
    // and builds its pages' elements from then on (its basic mode with extended properties, not
    // the screen reader's); its focus follows as an event once they are built. Neither the bus's
    // IsEnabled nor the toolkit settings do that (measured with Chromium 156).
    GError *error = nullptr;
    GHashTable *attributes = atspi_accessible_get_attributes(application, &error);
    if (attributes)
        g_hash_table_unref(attributes);
    if (error) {
        qCWarning(lcPlatform) << "accessibility: a program that publishes its elements on request did not "
                                 "take the request:"
                              << error->message;
        g_error_free(error);
    }
    return true;
}

QCoro::Task<FocusInspector::Focus> AtspiFocusInspector::publishedFocus(Focus pending,
                                                                       std::chrono::milliseconds limit,
                                                                       CancellationToken token)
{
    pending.publishing = false;
    const unsigned eventsBefore = focusEvents_;
    // Named (GCC 12, see Task.h).
    auto waiting = waitForFocusEvents(limit, eventsBefore, token);
    co_await std::move(waiting);
    // The program builds its elements on its main thread: while it is busy a walk would wait
    // for it at every element, so only an event tells.
    if (focusEvents_ == eventsBefore)
        co_return pending;
    // Chromium starts its accessibility bridge at the first key after it publishes, and a paste
    // shortcut sent at once was lost in 6 of 40 first dictations (Chromium 156, X11), in none
    // of 40 after 200 ms. A focus that moves meanwhile is the one taken.
    auto settling = waitForFocusEvents(publishedSettle, std::nullopt, token);
    co_await std::move(settling);
    co_return focusedElement();
}

QCoro::Task<void> AtspiFocusInspector::waitForFocusEvents(std::chrono::milliseconds limit,
                                                          std::optional<unsigned> eventsBefore,
                                                          CancellationToken token)
{
    // A focus event, or the limit, ends each wait. Both come from the event loop, never from
    // inside libatspi's dispatch, and from nothing this frame holds: the delivery they resume
    // goes on past it.
    auto expired = std::make_shared<bool>(false);
    QTimer::singleShot(limit, Qt::PreciseTimer, focusSignal_.get(), [expired, signal = focusSignal_.get()] {
        *expired = true;
        Q_EMIT signal->changed();
    });
    while (!*expired && (!eventsBefore || focusEvents_ == *eventsBefore)) {
        // Named (GCC 12, see Task.h).
        auto waiting = waitForSignal(focusSignal_.get(), &FocusSignal::changed, token);
        co_await std::move(waiting);
    }
}

FocusInspector::Answer AtspiFocusInspector::hasTextRole(const Element &element)
{
    const auto &atspiElement = static_cast<const AtspiElement &>(element);
    AtspiAccessible *accessible = atspiElement.accessible;
    bool &timedOut = atspiElement.timedOut;
    // Unlike the roles these stand for, the text roles cover read-only fields too, and the
    // combo box role drop-down lists without a field: only the state says typing is taken.
    switch (atspiElement.role().value_or(ATSPI_ROLE_INVALID)) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_ENTRY:
        return answer(typingAllowed(atspiElement.states()), timedOut);
    case ATSPI_ROLE_COMBO_BOX: {
        if (typingAllowed(atspiElement.states()))
            return Answer::yes;
        // Qt keeps the focus on an editable combo box and gives the state only to its field.
        bool field = false;
        forEachChild(accessible, timedOut, [&](AtspiAccessible *child) {
            const auto role = roleOf(child, timedOut);
            field = (role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY) && takesTyping(child, timedOut);
            return !field && !timedOut;
        });
        return answer(field, timedOut);
    }
    case ATSPI_ROLE_TERMINAL:
        // A terminal takes keys whatever its state says: they go to the program running in it.
        return Answer::yes;
    default:
        return answer(false, timedOut);
    }
}

bool AtspiFocusInspector::isTerminal(const Element &element)
{
    return static_cast<const AtspiElement &>(element).role() == ATSPI_ROLE_TERMINAL;
}

FocusInspector::Answer AtspiFocusInspector::isValueSettable(const Element &element)
{
    const auto &atspiElement = static_cast<const AtspiElement &>(element);
    // The interfaces are asked of the program when libatspi has not been told them yet.
    const CallTimer call;
    AtspiEditableText *editable = atspi_accessible_get_editable_text_iface(atspiElement.accessible);
    if (!editable)
        return answer(false, atspiElement.timedOut || call.ranOutOfTime());
    g_object_unref(editable);
    // A read-only entry still offers EditableText; the state says whether typing is allowed.
    return answer(typingAllowed(atspiElement.states()), atspiElement.timedOut);
}

qint64 AtspiFocusInspector::processId(const Element &element)
{
    return processOf(static_cast<const AtspiElement &>(element).accessible);
}

QString AtspiFocusInspector::programName(const Element &element)
{
    GError *error = nullptr;
    AtspiAccessible *application =
        atspi_accessible_get_application(static_cast<const AtspiElement &>(element).accessible, &error);
    if (error)
        g_error_free(error);
    if (!application)
        return {};
    error = nullptr;
    gchar *name = atspi_accessible_get_name(application, &error);
    if (error)
        g_error_free(error);
    g_object_unref(application);
    const QString program = QString::fromUtf8(name);
    g_free(name);
    return program;
}

} // namespace wendle

#include "AtspiFocusInspector.moc"
