#pragma once

#include "ui/sms/smsmessage.h"

// Qt
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSharedPointer>

/// The messages of the conversation shown in the SMS window's message
/// pane, with the checks before sending and the part counter of the text.
class MessagesModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles : int {
        NumberRole = Qt::UserRole,
        MessageRole = Qt::UserRole + 2,
        SentDatetimeRole,
        DeliveryDatetimeRole,
        InboundRole,
        OutboundStatusRole,
        DateVisibleRole,
    };

    explicit MessagesModel(QObject *parent = nullptr);

    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void sendSms(const QString &number, const QString &text);
    Q_INVOKABLE void typeSms(const QString &text);
    /// The message as the scene's styled text: everything escaped, line
    /// breaks kept, and only http, https and mailto addresses made links.
    Q_INVOKABLE static QString richText(const QString &text);
    /// Opens a link of a message in the desktop's program; other schemes are refused.
    Q_INVOKABLE static bool openLink(const QString &link);

    /// Decides the date lines, then shows the list (model reset).
    void updateMessagesList(const QList<QSharedPointer<SmsMessage>> &list);
    /// A date line above the first message and above each one on another local day than the last line's.
    static void ShowOrHideMessagesDate(const QList<QSharedPointer<SmsMessage>> &list);
    void setSelectedNumber(const QString &number);
    QString SelectedNumber() const { return m_selectedNumber; }

signals:
    void changedSelectedNumber(QString number);
    void changedSMSNumber(QString sms_number);
    void messagesCountChanged(int msgs_count, int remaining_chars);

private:
    QHash<int, QByteArray> m_roles;
    QList<QSharedPointer<SmsMessage>> m_list;
    QString m_selectedNumber;
};
