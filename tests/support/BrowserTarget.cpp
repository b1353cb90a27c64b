#include "BrowserTarget.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wendle::test {

namespace {

// A browser's start (its profile made, its page loaded) took 5 to 20 s on a loaded machine.
constexpr std::chrono::seconds startLimit{60};
// The end of the browser's output that a failure shows.
constexpr qsizetype outputKept = 20000;

// Reports go out in order of their numbers, but each on its own connection: one may overtake
// another, and the latest number wins.
constexpr char page[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Wendle paste target</title></head>
<body>
%1
<textarea id="area"></textarea>
<input id="line">
<textarea id="readonly" readonly>fixed</textarea>
<button id="button">Press</button>
<script>
let sequence = 0;
const say = (words) => fetch('/report', {method: 'POST', body: (++sequence) + ' ' + words});
document.addEventListener('focusin', (event) => say('focused ' + event.target.id));
for (const field of document.querySelectorAll('textarea, input'))
  field.addEventListener('input', () => say('text ' + field.id + ' ' + encodeURIComponent(field.value)));
async function follow() {
  for (;;) {
    try {
      const element = await (await fetch('/command')).text();
      if (element) {
        document.getElementById(element).blur();
        document.getElementById(element).focus();
      }
    } catch (error) {}
    await new Promise((resume) => setTimeout(resume, 50));
  }
}
window.addEventListener('load', () => { say('ready'); follow(); });
</script>
</body></html>
)";

// What a fresh Firefox profile would show first instead of the page.
constexpr char firefoxPreferences[] = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
)";

} // namespace

QString BrowserTarget::program(Browser browser)
{
    return browser == Browser::chromium ? u"chromium"_s : u"firefox-esr"_s;
}

bool BrowserTarget::isInstalled(Browser browser)
{
    return !QStandardPaths::findExecutable(program(browser)).isEmpty();
}

BrowserTarget::BrowserTarget(Browser browser, const QStringList &arguments, int paragraphs)
{
    QString before;
    for (int i = 0; i < paragraphs; ++i)
        before +=
            u"<p>Paragraph %1, with <a href=\"#%1\">a link</a> and <b>some bold</b> words.</p>\n"_s.arg(i);
    server_.route("GET", "/",
                  ScriptedReply::with(200, QString::fromUtf8(page).arg(before).toUtf8(),
                                      {{"Content-Type", "text/html; charset=utf-8"}}));
    server_.route("GET", "/command", [this](const RecordedRequest &) {
        return ScriptedReply::with(200, std::exchange(command_, {}), {{"Cache-Control", "no-store"}});
    });
    server_.route("POST", "/report", [this](const RecordedRequest &request) {
        report(request.body);
        return ScriptedReply::with(204, {});
    });

    QStringList options;
    if (browser == Browser::chromium) {
        // As root (CI), Chromium runs only without its sandbox. It is kept off the network, which
        // this machine refuses, and away from the test keyring.
        if (geteuid() == 0)
            options << u"--no-sandbox"_s;
        options << u"--user-data-dir="_s + profile_.path() << u"--no-first-run"_s
                << u"--no-default-browser-check"_s << u"--disable-background-networking"_s
                << u"--disable-component-update"_s << u"--disable-sync"_s << u"--disable-quic"_s
                << u"--disable-gpu"_s << u"--password-store=basic"_s << u"--new-window"_s;
    } else {
        QFile preferences(profile_.filePath(u"user.js"_s));
        if (preferences.open(QIODevice::WriteOnly))
            preferences.write(firefoxPreferences);
        preferences.close();
        options << u"--no-remote"_s << u"--new-instance"_s << u"--profile"_s << profile_.path();
    }
    // A group of its own, so that its helper processes can be waited for and ended with it.
    process_.setChildProcessModifier([] { setpgid(0, 0); });
    // Its complaints about this machine (no system bus, no network) only in a failure's message.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead,
                     [this] { output_ = (output_ + process_.readAll()).right(outputKept); });
    process_.start(program(browser), options + arguments + QStringList{server_.url(u"/"_s).toString()});
    ready_ =
        spinUntil([&] { return ready_ || process_.state() == QProcess::NotRunning; }, startLimit) && ready_;
}

BrowserTarget::~BrowserTarget()
{
    if (process_.processId() <= 0)
        return;
    // Ending the browser ends its helpers (renderers, the network service) a moment later; they
    // still write to the profile meanwhile, so the wait is for the whole group.
    const pid_t group = pid_t(process_.processId());
    const auto groupEnded = [&] { return ::kill(-group, 0) != 0 && errno == ESRCH; };
    ::kill(group, SIGTERM);
    spinUntil([&] { return process_.state() == QProcess::NotRunning && groupEnded(); },
              std::chrono::seconds(10));
    if (!groupEnded()) {
        ::kill(-group, SIGKILL);
        spinUntil(groupEnded, std::chrono::seconds(5));
    }
    process_.waitForFinished(1000);
}

void BrowserTarget::report(const QByteArray &body)
{
    // "NUMBER ready", "NUMBER focused ELEMENT", "NUMBER text FIELD ENCODED-TEXT"
    const QList<QByteArray> words = body.split(' ');
    const int number = words.value(0).toInt();
    const QByteArray what = words.value(1);
    if (what == "ready") {
        ready_ = true;
    } else if (what == "focused" && number > focusedAt_) {
        focusedAt_ = number;
        focused_ = words.value(2);
    } else if (what == "text" && number > textAt_.value(words.value(2))) {
        textAt_[words.value(2)] = number;
        texts_[words.value(2)] = QUrl::fromPercentEncoding(words.value(3));
    }
    // The page asks for commands all the time.
    server_.clearRequests();
}

bool BrowserTarget::focus(const QByteArray &element)
{
    focused_.clear();
    command_ = element;
    return spinUntil([&] { return focused_ == element; }, std::chrono::seconds(10));
}

bool BrowserTarget::waitForText(const QByteArray &field, const QString &text,
                                std::chrono::milliseconds timeout)
{
    return spinUntil([&] { return texts_.value(field) == text; }, timeout);
}

} // namespace wendle::test
