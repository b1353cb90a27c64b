#pragma once

#include <QLocale>

namespace wendle::test {

// Makes locale the default while it lives, then puts back the default it found, whatever was
// set in between.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(before_); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
    const QLocale before_;
};

} // namespace wendle::test
