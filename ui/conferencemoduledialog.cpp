/*
 * Builds a window with a room selector of two fixed entries and publishes the newest instance
 * through a global pointer.
 */
#include "ui/conferencemoduledialog.h"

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
    // The fill above raised the count to 1; starting over makes UpdateCount() tell only the later
    // refills.
    m_updateCount = 0;
}

ConferenceModuleDialog::~ConferenceModuleDialog()
{
    // A newer window may have taken the pointer over, and then it must stay.
    if (g_pConferenceModuleDialog == this)
        g_pConferenceModuleDialog = nullptr;
}

void ConferenceModuleDialog::UpdateConferences()
{
    ++m_updateCount;
    m_rooms->clear();
    m_rooms->addItem(tr("Please select conference..."));
    m_rooms->addItem(tr("Instant conference"));
}

void ConferenceModuleDialog::Reset()
{
    m_rooms->setCurrentIndex(0);
}
