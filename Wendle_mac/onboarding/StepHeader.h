#pragma once

#include <QWidget>

class QLabel;

namespace wendle {

class TextBlock;

// The eyebrow, title and copy at the top of a step. The eyebrow shows in capitals; the copy
// wraps onto as many lines as it needs, 2 points apart.
class StepHeader : public QWidget {
    Q_OBJECT
public:
    StepHeader(const QString &eyebrow, const QString &title, const QString &copy, QWidget *parent = nullptr);

    QLabel *eyebrowLabel() const { return eyebrow_; }
    QLabel *titleLabel() const { return title_; }
    TextBlock *copyText() const { return copy_; }

private:
    QLabel *eyebrow_;
    QLabel *title_;
    TextBlock *copy_;
};

} // namespace wendle
