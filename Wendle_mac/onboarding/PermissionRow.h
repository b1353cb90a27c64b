#pragma once

#include "CardView.h"

#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace wendle {

// One grant: a status mark, its name and why it is needed, an optional request button and, where
// the desktop has one, the button that opens the matching settings panel.
class PermissionRow : public CardView {
    Q_OBJECT
public:
    struct Action {
        QString title;
        std::function<void()> run;
    };

    PermissionRow(const QString &label, const QString &description, bool granted,
                  std::optional<Action> primaryAction, std::optional<Action> secondaryAction,
                  QWidget *parent = nullptr);

    bool granted() const { return granted_; }
    // The mark switches at once, without animation.
    void setGranted(bool granted);
    // Shows or removes the request button.
    void setPrimaryAction(std::optional<Action> action);
    void setDescription(const QString &description);
    // A widget of the row's own between its texts and its buttons (it takes ownership).
    void setDetail(QWidget *detail);

    QPushButton *primaryButton() const { return primary_; }
    QPushButton *secondaryButton() const { return secondary_; }

    // The small buttons of the rows and the API key step: prominent (accent fill) or bordered.
    static void styleSmallButton(QPushButton *button, bool prominent);

private:
    class StatusMark;
    // A button's accessible name: its title and the grant it acts on.
    QString forGrant(const QString &title) const;

    StatusMark *mark_;
    QLabel *description_;
    QVBoxLayout *column_;
    QHBoxLayout *buttons_;
    QPushButton *primary_ = nullptr;
    QPushButton *secondary_ = nullptr;
    std::function<void()> primaryRun_;
    QString label_;
    bool granted_;
};

} // namespace wendle
