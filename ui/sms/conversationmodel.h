#pragma once

#include "ui/sms/conversation.h"

// Qt
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSharedPointer>

/// The SMS window's left pane: its conversations or, while the user
/// searches, the matching conversations, directory users, contacts and a
/// typed number to start a conversation with.
class ConversationModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles : int {
        AvatarRole = Qt::UserRole,
        NameRole = Qt::UserRole + 2,
        NumberRole,
        MessageRole,
        InboundRole,
        ReadRole,
        ExistRole,
        PhoneTypeRole,
    };

    explicit ConversationModel(QObject *parent = nullptr);

    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void selectedConversation(const QString &number, bool searchMode);
    Q_INVOKABLE void filterConversations(const QString &text, bool searchMode);
    Q_INVOKABLE void deleteConversation(const QString &number);
    Q_INVOKABLE void pressedEnterInSearchBox(const QString &input);
    Q_INVOKABLE void callSelectedContact();
    Q_INVOKABLE void markAllConversationsAsRead();

    /// Shows this list (model reset).
    void updateConversationsList(const QList<QSharedPointer<Conversation>> &list);
    /// The shown record with exactly this number, or null.
    QSharedPointer<Conversation> findConversation(const QString &number) const;
    void changeConversationLastMessage(const QString &number, const QString &text, bool outgoing);
    /// Digits (any script's decimal digits) and "+ ()-" only, with at least 3 digits.
    static bool isValidNumber(const QString &text);

    bool IsSearchMode() const { return m_searchMode; }
    QString SelectedNumber() const { return m_selectedNumber; }
    const QList<QSharedPointer<Conversation>> &Shown() const { return m_list; }

signals:
    void conversationUpdatedAferSelection(QString number, int index);
    void selectFirstConversation(QString number, QString name);
    void updateUnreadMessages(int count);
    void setSMSNumber(QString number);

private:
    QHash<int, QByteArray> m_roles;
    QList<QSharedPointer<Conversation>> m_list;
    bool m_searchMode = false;
    QString m_selectedNumber;
};
