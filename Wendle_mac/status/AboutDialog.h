#pragma once

#include <QDialog>

namespace wendle {

// The program's About window: its glyph, name, version and the libraries that do the heavy
// lifting. Kept once made; showing it again brings the same window to the front.
class AboutDialog final : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    static QString version();
    static QString credits();
};

} // namespace wendle
