#pragma once

#include "support/LocalHttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

namespace wendle::test {

// A web browser of the system (Debian's chromium or firefox-esr) with a fresh profile of its
// own, showing a page served on 127.0.0.1 by the test: a textarea ("area"), a one-line field
// ("line"), a read-only textarea ("readonly") and a button ("button"). The page tells the test
// which element has the focus and the text of each field as it changes, and focuses the element
// the test names. Every wait spins our event loop, so that we can serve the clipboard the
// browser reads.
class BrowserTarget {
public:
    enum class Browser {
        chromium,
        firefox
    };

    // arguments go to the browser before the page's address; paragraphs of text with links come
    // before the fields, as a long page or a chat's history does.
    explicit BrowserTarget(Browser browser, const QStringList &arguments = {}, int paragraphs = 0);
    ~BrowserTarget();
    BrowserTarget(const BrowserTarget &) = delete;
    BrowserTarget &operator=(const BrowserTarget &) = delete;

    static QString program(Browser browser);
    static bool isInstalled(Browser browser);

    // Whether the page has loaded and reported, within a time a browser's start on a loaded
    // machine takes.
    bool isReady() const { return ready_; }
    qint64 processId() const { return process_.processId(); }
    // What the browser wrote to its output and error channels, for a failure's message.
    QByteArray output() const { return output_; }
    // Focuses the element and waits until the page reports it focused, which it does only once
    // its window has the keyboard focus.
    bool focus(const QByteArray &element);
    QString text(const QByteArray &field) const { return texts_.value(field); }
    bool waitForText(const QByteArray &field, const QString &text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void report(const QByteArray &body);

    QTemporaryDir profile_;
    LocalHttpServer server_;
    QProcess process_;
    QByteArray output_;
    bool ready_ = false;
    QByteArray command_;
    // What the page reported last, and the number of that report.
    QByteArray focused_;
    int focusedAt_ = 0;
    QHash<QByteArray, QString> texts_;
    QHash<QByteArray, int> textAt_;
};

} // namespace wendle::test
