/*
 * Offers the server's departments in a combo box that is refilled whenever the server reports them
 * loaded, once ConnectSignals has been called.
 */
#include "ui/mucmoduledialog.h"

#include "core/qnproxy/server.h"

// Qt
#include <QComboBox>
#include <QVBoxLayout>

MUCModuleDialog *g_pMUCModuleDialog = nullptr;

MUCModuleDialog::MUCModuleDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    g_pMUCModuleDialog = this;
    auto *layout = new QVBoxLayout(this);
    m_departments = new QComboBox(this);
    layout->addWidget(m_departments);
    UpdateDepartments();
}

MUCModuleDialog::~MUCModuleDialog()
{
    if (g_pMUCModuleDialog == this)
        g_pMUCModuleDialog = nullptr;
}

void MUCModuleDialog::UpdateDepartments()
{
    m_departments->clear();
    // Keeps the prompt at index 0, which Reset selects, even when there is no server.
    m_departments->addItem(tr("Please select department..."));
    if (g_pServer)
        m_departments->addItems(g_pServer->GetDepartments());
}

void MUCModuleDialog::ConnectSignals()
{
    // UniqueConnection makes repeated calls harmless: a second connection would refill the list
    // twice per signal.
    if (g_pServer)
        connect(g_pServer, &Server::departmentsLoaded, this, &MUCModuleDialog::UpdateDepartments, Qt::UniqueConnection);
}

void MUCModuleDialog::Reset()
{
    if (m_departments->count() > 0)
        m_departments->setCurrentIndex(0);
}
