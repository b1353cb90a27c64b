#pragma once

#include "OnboardingStepView.h"

namespace wendle {

// Step 1: the pulsing mark and one sentence on what the program does.
class WelcomeStep : public OnboardingStepView {
    Q_OBJECT
public:
    explicit WelcomeStep(QWidget *parent = nullptr);
    void display(const OnboardingSnapshot &) override {}

    static QString title() { return QStringLiteral("Record. Speak.\nDone."); }
    static QString body()
    {
        return QStringLiteral("Wendle lives in your tray. Hold fn to record, release to transcribe, and "
                              "Wendle pastes the result at your cursor.");
    }
};

// A disc of the accent colour with its glow, at the centre of the welcome mark.
class GlowDisc : public QWidget {
    Q_OBJECT
public:
    GlowDisc(double diameter, double glowRadius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintDisc(QPainter &painter) const;
    double diameter_;
    double glowRadius_;
    QImage picture_;
};

} // namespace wendle
