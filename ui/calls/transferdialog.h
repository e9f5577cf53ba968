#pragma once

// Qt
#include <QDialog>
#include <QMap>
#include <QString>
#include <QVariant>

class QComboBox;
class QLabel;
class QPushButton;
class SearchBoxWidget;

/// The dialog in which the user decides where a call goes: a user, contact
/// or number (blind, supervised or to the target's voicemail), a queue, a
/// logged-in agent, another own call, or all the user's phones. It only
/// collects the choice; the call window carries it out.
class TransferDialog final : public QDialog
{
    Q_OBJECT

public:
    /// Target kinds (item data of the kind list).
    enum Kind : int { UserOrNumber = 0, OtherCall = 1, AllPhones = 2, QueueTarget = 3, AgentTarget = 4 };

    explicit TransferDialog(QWidget *parent = nullptr);
    ~TransferDialog() override;

    /// Prepares one run for the call with this id.
    void initTransfer(const QString &callId);
    int GetTransferType() const;
    /// The chosen other call (kind 1); empty otherwise.
    QString GetOtherCallID() const;
    /// The completion map of the search box: display text to number.
    static QMap<QString, QVariant> CompletionData();

    QString m_TransferNumber;
    bool m_bSupervised = false;

public slots:
    void onTransferChanged(int index);
    void OnButtonClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void Retranslate();
    void Refuse(const QString &text);

    QString m_CallID;
    QLabel *label_2 = nullptr;
    QComboBox *cboTransfer = nullptr;
    SearchBoxWidget *sbUser = nullptr;
    QComboBox *cboCall = nullptr;
    QComboBox *cboQueue = nullptr;
    QLabel *lblAgents = nullptr;
    QComboBox *cboAgent = nullptr;
    QPushButton *BtnBlind = nullptr;
    QPushButton *BtnSupervised = nullptr;
    QPushButton *BtnVoicemail = nullptr;
    QPushButton *BtnCancel = nullptr;
};
