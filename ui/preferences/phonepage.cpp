#include "ui/preferences/phonepage.h"

// Qt
#include <QTabWidget>
#include <QVBoxLayout>

PhonePage::PhonePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_sip"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabSoftphone"));
    for (const char *name : {"tabGeneralSoftphone", "tabAudioDevices"}) {
        auto *tab = new QWidget(m_tabs);
        tab->setObjectName(QLatin1String(name));
        m_tabs->addTab(tab, QString());
    }
    m_tabs->setTabText(0, tr("General"));
    m_tabs->setTabText(1, tr("Audio Devices"));
    layout->addWidget(m_tabs);
    layout->addStretch(1);
}

PhonePage::~PhonePage() = default;

void PhonePage::SaveConfirmAndCallWaiting()
{
}

void PhonePage::SavePauseMusicPlayer()
{
}

void PhonePage::SaveSennheiserPort()
{
}

void PhonePage::SaveCodecs()
{
}

void PhonePage::SaveSystemMeetme()
{
}

void PhonePage::SaveSipPorts()
{
}

void PhonePage::SaveSipNetwork()
{
}

void PhonePage::SaveDialingRules()
{
}

void PhonePage::SaveRingVolume()
{
}
