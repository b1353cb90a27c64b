#pragma once

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <map>

namespace wendle::test {

// What a screen reader says of a control: its accessible name, the labels it is labelled by and
// its description, as Qt exports them to the accessibility bus (a combo box's name there is its
// current value, whatever accessible name it was given).
inline QString announced(QWidget *control)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    if (accessible == nullptr)
        return {};
    QStringList parts{accessible->text(QAccessible::Name)};
    for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
        parts << label->text(QAccessible::Name);
    parts << accessible->text(QAccessible::Description);
    parts.removeAll(QString());
    return parts.join(u" | ");
}

// Shown controls a screen reader user cannot tell apart: one announced without a name, or two
// announced alike. Each entry names the control and what it is announced as.
inline QStringList controlsNotToldApart(QWidget *root)
{
    std::multimap<QString, QWidget *> byAnnouncement;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(root))
            continue;
        const auto *text = qobject_cast<QTextEdit *>(widget);
        const auto *plain = qobject_cast<QPlainTextEdit *>(widget);
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
            || qobject_cast<QAbstractSlider *>(widget) || qobject_cast<QLineEdit *>(widget)
            || (text && !text->isReadOnly()) || (plain && !plain->isReadOnly());
        // A combo box's own line edit and a scroll bar inside another control are part of it.
        if (!control || qobject_cast<QComboBox *>(widget->parentWidget())
            || (qobject_cast<QAbstractSlider *>(widget) && !widget->focusPolicy()))
            continue;
        byAnnouncement.emplace(announced(widget), widget);
    }
    QStringList problems;
    for (auto it = byAnnouncement.begin(); it != byAnnouncement.end(); ++it) {
        const bool alike = byAnnouncement.count(it->first) > 1;
        if (it->first.isEmpty() || alike)
            problems << QStringLiteral("%1 \"%2\"%3")
                            .arg(it->second->objectName(), it->first,
                                 alike ? QStringLiteral(" (twice)") : QString());
    }
    return problems;
}

} // namespace wendle::test
