#pragma once

// Qt
#include <QDialog>
#include <QVariantList>

/// The phone module window.
class PhoneDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit PhoneDialog(QWidget *parent = nullptr);
    ~PhoneDialog() override;

    /// Refills the caller-ID choice with the account's caller-ID numbers.
    void UpdateCallerIDs(const QVariantList &numbers, bool keepSelection);

    QVariantList CallerIDs() const { return m_callerIDs; }

private:
    QVariantList m_callerIDs;
};

extern PhoneDialog *g_pPhoneDialog;
