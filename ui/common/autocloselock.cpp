/*
 * Keeps a window's lock picture and its stored auto-close setting in step. The setting is the
 * state: no copy is held, so IsAutoClose reads it afresh each time, and Toggle and Refresh both
 * draw through Show.
 */
#include "ui/common/autocloselock.h"

#include "core/base/settings.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QPixmap>

AutoCloseLock::AutoCloseLock(QTaveloLabel *label, const QString &settingKey)
    : m_label(label), m_key(settingKey)
{
    Refresh();
}

bool AutoCloseLock::IsAutoClose() const
{
    return GetSettingsValue(m_key, 1).toInt() != 0;
}

void AutoCloseLock::Toggle()
{
    const bool autoClose = !IsAutoClose();
    // Stored before it is shown; a stored 5 counts as on and toggles to 0, and the next click
    // gives 1.
    SetSettingsValue(m_key, autoClose ? 1 : 0);
    Show(autoClose);
}

void AutoCloseLock::Refresh()
{
    Show(IsAutoClose());
}

void AutoCloseLock::Show(bool autoClose)
{
    if (autoClose) {
        m_label->setPixmap(QPixmap(QStringLiteral(":/images3/unlocked_simple.svg")));
        m_label->setToolTip(tr("Window closes automatically. Click here to toggle this behaviour."));
    } else {
        m_label->setPixmap(QPixmap(QStringLiteral(":/images3/locked_simple.svg")));
        m_label->setToolTip(tr("Window does not close automatically. Click here to toggle this behaviour."));
    }
}
