#pragma once

#include <QColor>
#include <QWidget>

namespace wendle {

// The translucent material behind the pill. It keeps the three appearance settings it is
// given, with the values they have on the system the design comes from, and re-applies them
// whenever it is told to. It paints a translucent dark fill; where the compositor offers a
// blur of what lies behind the window it asks for one under its own shape, and elsewhere it
// shows no blur at all and makes the fill denser instead, so text on it stays readable.
class VisualEffectView : public QWidget {
    Q_OBJECT
public:
    enum class Material {
        titlebar = 3,
        selection = 4,
        menu = 5,
        popover = 6,
        sidebar = 7,
        headerView = 10,
        sheet = 11,
        windowBackground = 12,
        hudWindow = 13,
        fullScreenUI = 15,
        toolTip = 17,
        contentBackground = 18,
        underWindowBackground = 21,
        underPageBackground = 22,
    };
    enum class BlendingMode {
        behindWindow = 0,
        withinWindow = 1
    };
    enum class State {
        followsWindowActiveState = 0,
        active = 1,
        inactive = 2
    };

    VisualEffectView(Material material, BlendingMode blendingMode, State state, QWidget *parent = nullptr);

    // Sets material, blending mode and state, in that order, unconditionally; the same widget
    // is kept and repainted.
    void apply(Material material, BlendingMode blendingMode, State state);
    Material material() const { return material_; }
    BlendingMode blendingMode() const { return blendingMode_; }
    State state() const { return state_; }

    // Rounds the material's corners; a radius of half the height or more makes a capsule.
    void setCornerRadius(double radius);
    // The material looks active when its state says so, or when it follows a window that is
    // active.
    bool showsActiveAppearance() const;
    // Whether the compositor blurs what lies behind this view's window.
    bool blursBehind() const { return blurApplied_; }

    static QColor fill(Material material, bool active, bool blurred);
    void paintBackdrop(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QPainterPath shape() const;
    void updateBlur();
    Material material_;
    BlendingMode blendingMode_;
    State state_;
    double cornerRadius_ = 0;
    bool blurApplied_ = false;
};

} // namespace wendle
