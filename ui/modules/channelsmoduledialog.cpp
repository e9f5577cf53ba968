#include "ui/modules/channelsmoduledialog.h"

#include "core/qnproxy/server.h"

// Qt
#include <QComboBox>
#include <QVBoxLayout>

ChannelsModuleDialog *g_pChannelsModuleDialog = nullptr;

ChannelsModuleDialog::ChannelsModuleDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    g_pChannelsModuleDialog = this;
    auto *layout = new QVBoxLayout(this);
    m_departments = new QComboBox(this);
    layout->addWidget(m_departments);
    UpdateChannels();
}

ChannelsModuleDialog::~ChannelsModuleDialog()
{
    if (g_pChannelsModuleDialog == this)
        g_pChannelsModuleDialog = nullptr;
}

void ChannelsModuleDialog::UpdateChannels()
{
    m_departments->clear();
    m_departments->addItem(tr("Please select..."));
    if (g_pServer)
        m_departments->addItems(g_pServer->GetDepartments());
}

void ChannelsModuleDialog::ConnectSignals()
{
    if (g_pServer)
        connect(g_pServer, &Server::departmentsLoaded, this, &ChannelsModuleDialog::UpdateChannels, Qt::UniqueConnection);
}

void ChannelsModuleDialog::Reset()
{
    if (m_departments->count() > 0)
        m_departments->setCurrentIndex(0);
}
