#pragma once

#include "OnboardingStepView.h"

#include <QColor>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wendle {

class SymbolView;

// Step 4: the optional OpenAI key, shown masked with its check when one is saved, or as an
// entry for a new one, whose typed or pasted key is masked too until "Show" asks for it (a
// masked field gives the accessibility bus no text); and how far the on-device fallback has
// got, since without a key the setup finishes once that model is ready.
class ApiKeyStep : public OnboardingStepView {
    Q_OBJECT
public:
    explicit ApiKeyStep(OnboardingActions actions, QWidget *parent = nullptr);
    void display(const OnboardingSnapshot &snapshot) override;

    // The border of the key field: green for a checked key, red for a refused one, else accent.
    static QColor keyFieldBorderColor(const OnboardingSnapshot &snapshot);
    // Where OpenAI explains how to create a key.
    static QString helpPageAddress() { return QStringLiteral("https://platform.openai.com/api-keys"); }

    // "Paste": the clipboard's plain text, trimmed, or the empty text when it holds none.
    void pasteFromClipboard();
    // "Show" and "Hide": the typed key in clear, or masked.
    void setKeyShown(bool shown);
    bool isKeyShown() const;

private:
    class FieldBox;

    OnboardingActions actions_;
    SymbolView *fallbackIcon_;
    QLabel *fallbackText_;
    QWidget *savedKeyRow_;
    QLabel *mask_;
    QLabel *badge_;
    QLabel *storedStatus_;
    QWidget *keyEntry_;
    FieldBox *fieldBox_;
    QLineEdit *field_;
    QPushButton *showKey_;
    QLabel *draftStatus_;
    QPushButton *keepSavedKey_;
    SymbolView *footnoteIcon_;
    QLabel *footnoteText_;
};

} // namespace wendle
