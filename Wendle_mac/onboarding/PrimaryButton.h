#pragma once

#include <QAbstractButton>

#include <functional>

namespace wendle {

// The filled button of the onboarding's footer: white text on the accent colour, or a faint
// title on a faint fill while disabled (then it takes no clicks). It keeps its natural width.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PrimaryButton(QWidget *parent = nullptr);

    // Title, enabled state and action, as the footer hands them down.
    void configure(const QString &title, bool enabled, std::function<void()> action);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int height = 34;
    static constexpr int padding = 18;
    static constexpr double cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> action_;
};

// The outlined "Back" button beside it.
class BackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BackButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace wendle
