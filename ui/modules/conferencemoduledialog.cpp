#include "ui/modules/conferencemoduledialog.h"

#include "core/qnproxy/server.h"

// Qt
#include <QComboBox>
#include <QVBoxLayout>

ConferenceModuleDialog *g_pConferenceModuleDialog = nullptr;

ConferenceModuleDialog::ConferenceModuleDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    g_pConferenceModuleDialog = this;
    auto *layout = new QVBoxLayout(this);
    m_rooms = new QComboBox(this);
    layout->addWidget(m_rooms);
    UpdateConferences();
}

ConferenceModuleDialog::~ConferenceModuleDialog()
{
    if (g_pConferenceModuleDialog == this)
        g_pConferenceModuleDialog = nullptr;
}

void ConferenceModuleDialog::ConnectSignals()
{
    if (g_pServer)
        connect(g_pServer, &Server::conferencesChanged, this, &ConferenceModuleDialog::UpdateConferences,
                Qt::UniqueConnection);
}

void ConferenceModuleDialog::UpdateConferences()
{
    m_rooms->clear();
    m_rooms->addItem(tr("Please select conference..."));
    m_rooms->addItem(tr("Instant conference"));
}

void ConferenceModuleDialog::Reset()
{
    m_rooms->setCurrentIndex(0);
}
