#pragma once

#include "ui/qtavelodialog.h"

class QComboBox;

/// The conference module window.
class ConferenceModuleDialog final : public QTaveloDialog
{
    Q_OBJECT

public:
    explicit ConferenceModuleDialog(QWidget *parent = nullptr);
    ~ConferenceModuleDialog() override;

    /// Refills the room selector ("Please select conference...", the rooms, "Instant conference").
    void UpdateConferences();
    /// Clears the invitees and selects no conference.
    void Reset();

    QComboBox *roomSelector() const { return m_rooms; }
    int UpdateCount() const { return m_updateCount; }

private:
    QComboBox *m_rooms = nullptr;
    int m_updateCount = 0;
};

extern ConferenceModuleDialog *g_pConferenceModuleDialog;
