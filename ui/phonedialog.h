#pragma once

#include "ui/qtavelodialog.h"

// Qt
#include <QVariantList>

/// The phone module window.
class PhoneDialog final : public QTaveloDialog
{
    Q_OBJECT

public:
    explicit PhoneDialog(QWidget *parent = nullptr);
    ~PhoneDialog() override;

    /// Refills the caller-ID choice with the account's caller-ID numbers.
    void UpdateCallerIDs(const QVariantList &numbers, bool keepSelection);
    /// Runs when the window is shown: clears the number field and focuses the call button.
    void onShowWindow();
    /// Rebuilds the access-code menu from the session's codes.
    void LoadAccessCodes();
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    QVariantList CallerIDs() const { return m_callerIDs; }

private:
    void OnCallerIdNumbersChanged(const QVariantList &numbers);

    QVariantList m_callerIDs;
};

extern PhoneDialog *g_pPhoneDialog;
