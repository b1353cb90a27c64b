/*
 * Builds the About window as a fixed-width column: a glyph drawn in the palette's window-text
 * colour, the name in a large bold font, the version and the credits, then a Close button. The
 * three labels share plain-text format, centring and an accessible name taken from their text.
 */
#include "AboutDialog.h"

#include "status/WendleGlyph.h"
#include "status/WindowKind.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace wendle {

using namespace Qt::StringLiterals;

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"aboutDialog"_s);
    setWindowTitle(u"About Wendle"_s);

    auto *glyph = new WendleGlyph(48, palette().color(QPalette::WindowText), 2, this);
    glyph->setObjectName(u"aboutGlyph"_s);
    glyph->setAccessibleName(u"Wendle"_s);

    auto *name = new QLabel(u"Wendle"_s, this);
    name->setObjectName(u"aboutName"_s);
    QFont nameFont = name->font();
    // Scaled from the label's own point size, so a 10 pt default becomes 15 pt.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    nameFont.setBold(true);
    name->setFont(nameFont);

    auto *versionLabel = new QLabel(u"Version %1"_s.arg(version()), this);
    versionLabel->setObjectName(u"aboutVersion"_s);

    auto *creditsLabel = new QLabel(credits(), this);
    creditsLabel->setObjectName(u"aboutCredits"_s);
    creditsLabel->setWordWrap(true);
    creditsLabel->setAlignment(Qt::AlignCenter);
    // Uses the placeholder-text role, so the credits take a fainter colour than the name and
    // version.
    creditsLabel->setForegroundRole(QPalette::PlaceholderText);

    for (QLabel *label : {name, versionLabel, creditsLabel}) {
        // Plain text, so characters in the version or credits that look like markup show as
        // written.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        // Read after the text is set, so screen readers announce exactly what is shown.
        label->setAccessibleName(label->text());
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(u"aboutButtons"_s);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(u"Close"_s);
    // Close carries the reject role, so the button and Escape both end the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 16);
    layout->setSpacing(8);
    layout->addWidget(glyph, 0, Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addWidget(versionLabel);
    layout->addSpacing(6);
    layout->addWidget(creditsLabel);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    // The credits wrap within this width.
    setFixedWidth(320);
    // Without a parent window: a dialog that is transient for none.
    setWindowKind(this, WindowKind::dialog);
}

QString AboutDialog::version()
{
    // QStringLiteral needs a literal, so WENDLE_VERSION must be defined at build time as a string
    // literal.
    return QStringLiteral(WENDLE_VERSION);
}

QString AboutDialog::credits()
{
    return u"Built with Qt, QCoro, whisper.cpp, FFmpeg, libsecret, simdjson, libcanberra and AT-SPI."_s;
}

} // namespace wendle
