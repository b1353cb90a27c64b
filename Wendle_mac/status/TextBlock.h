#pragma once

#include <QTextEdit>

namespace wendle {

// A paragraph of plain text for the windows: it wraps at word boundaries, and inside a run that
// is wider than the column (a URL, a long number), so it never asks for more width than it is
// given; it can add space between its lines, and can be made selectable. Its height follows its
// width, as a word-wrapped label's does. Text is never read as markup.
class TextBlock : public QTextEdit {
    Q_OBJECT
public:
    explicit TextBlock(const QString &text = QString(), QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString &text);
    // Extra space between two lines, in points.
    void setLineSpacing(double extra);
    double lineSpacing() const { return lineSpacing_; }
    void setSelectable(bool selectable);
    void setTextColor(const QColor &color);
    QColor textColor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    // The paragraph is always shown whole: the wheel scrolls what holds it.
    void wheelEvent(QWheelEvent *event) override;

private:
    void applyLineSpacing();

    double lineSpacing_ = 0;
    int laidOutWidth_ = -1;
};

} // namespace wendle
