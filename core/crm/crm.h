#pragma once

// Qt
#include <QObject>

/// Client of the CRM web service configured on the PBX.
class CRM final : public QObject
{
    Q_OBJECT

public:
    explicit CRM(QObject *parent = nullptr);
    ~CRM() override;
};

extern CRM *g_pCRM;
