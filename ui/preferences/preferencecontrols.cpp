#include "ui/preferences/preferencecontrols.h"

#include "core/base/globals.h"
#include "core/base/settings.h"

// Qt
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace preferences {

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton *NewButton(QWidget *parent, const char *name, const QString &text, const char *icon)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    if (icon)
        button->setIcon(QIcon(QLatin1String(icon)));
    return button;
}

QWidget *NewPanel(QWidget *parent, const char *name)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

void LoadFlag(QCheckBox *box, const char *key, int defaultValue)
{
    box->setChecked(GetSettingsValue(QLatin1String(key), defaultValue).toInt() != 0);
}

void SaveFlag(const QCheckBox *box, const char *key)
{
    SetSettingsValue(QLatin1String(key), box->isChecked() ? 1 : 0);
}

QWidget *ScrollContent(QWidget *page, const char *areaName, const char *contentName)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(page);
    area->setObjectName(QLatin1String(areaName));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *content = NewPanel(area, contentName);
    area->setWidget(content);
    outer->addWidget(area);
    return content;
}

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace preferences
