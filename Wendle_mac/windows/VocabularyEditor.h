#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace wendle {

// A small multi-line editor for the vocabulary hint. It counts the terms as the user types and
// warns past 180 of them, but never shortens, trims or rewrites the text: that is stored whole.
class VocabularyEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr int termLimit = 180;

    // onEdit receives the whole text after each edit.
    VocabularyEditor(const QString &placeholder, std::function<void(const QString &)> onEdit,
                     QWidget *parent = nullptr);

    QString text() const;
    // Shows text from elsewhere; the cursor stays where it was when the text is unchanged.
    void setText(const QString &text);

    int termCount() const { return termCount(text()); }
    // Terms are separated by commas and by every Unicode white space (no-break spaces too).
    static QStringList splitTerms(const QString &text);
    static int termCount(const QString &text) { return int(splitTerms(text).size()); }

private:
    void redrawCount();

    std::function<void(const QString &)> onEdit_;
    QPlainTextEdit *editor_;
    QLabel *counter_;
    QLabel *warning_;
};

} // namespace wendle
