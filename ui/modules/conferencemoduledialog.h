#pragma once

#include "ui/common/qtavelodialog.h"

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

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();
    QComboBox *roomSelector() const { return m_rooms; }

private:
    QComboBox *m_rooms = nullptr;
};

extern ConferenceModuleDialog *g_pConferenceModuleDialog;
