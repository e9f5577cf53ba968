#pragma once

// Qt
#include <QObject>

/// Holder of the contact-sorting preference.
class SettingsManager final : public QObject
{
    Q_OBJECT

public:
    explicit SettingsManager(QObject *parent = nullptr);
    ~SettingsManager() override;

    /// Reads "sort_contacts_by_status" (default 1).
    void LoadSettings();
    static bool bSortContactsByStatus;
};

extern SettingsManager *g_pSettingsManager;
