/*
 * Decides which rows the left pane shows and what happens when one is picked, deleted, called or
 * changed. The rows are shared pointers, so a field written here also changes the record in
 * g_pSmsModuleWidget's own list. filterConversations gathers rows from that list, the directory
 * users, the contacts and the typed number, and updateConversationsList swaps them in.
 * selectedConversation keeps the number in m_selectedNumber, which callSelectedContact dials and
 * an empty filter selects again.
 */
#include "ui/sms/conversationmodel.h"

#include "core/contacts/contact.h"
#include "core/contacts/contactmanager.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/sms/smsmodulewidget.h"

// Qt
#include <QDateTime>
#include <QSet>

namespace {

uint Now()
{
    return static_cast<uint>(QDateTime::currentSecsSinceEpoch());
}

// Takes its argument by value because preparePhoneNumber edits the string in place; the caller's
// text stays as typed.
QString Normalised(QString number)
{
    PhoneUtils::preparePhoneNumber(number);
    return number;
}

} // namespace

ConversationModel::ConversationModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_roles = {{AvatarRole, "avatar"},     {NameRole, "name"}, {NumberRole, "number"},
               {MessageRole, "message"},   {InboundRole, "inbound"}, {ReadRole, "read"},
               {ExistRole, "exist"},       {PhoneTypeRole, "phone_type"}};
}

int ConversationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_list.size();
}

QVariant ConversationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_list.size())
        return {};
    const Conversation &c = *m_list.at(index.row());
    switch (role) {
    case AvatarRole:
        return c.avatar;
    case NameRole:
        return c.name;
    case NumberRole:
        return c.number;
    case MessageRole:
        return c.message;
    case InboundRole:
        return c.inbound;
    case ReadRole:
        return c.read;
    case ExistRole:
        return c.exist;
    case PhoneTypeRole:
        return c.phone_type;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationModel::roleNames() const
{
    return m_roles;
}

void ConversationModel::updateConversationsList(const QList<QSharedPointer<Conversation>> &list)
{
    // m_list may change only between these two calls: the reset makes attached views drop their
    // old indexes and read every row anew.
    beginResetModel();
    m_list = list;
    endResetModel();
}

QSharedPointer<Conversation> ConversationModel::findConversation(const QString &number) const
{
    for (const QSharedPointer<Conversation> &c : m_list) {
        if (c->number == number)
            return c;
    }
    return {};
}

void ConversationModel::selectedConversation(const QString &number, bool searchMode)
{
    // This local shared pointer keeps the record alive even if a call below replaces m_list.
    const QSharedPointer<Conversation> conversation = findConversation(number);
    if (!conversation || !g_pSmsModuleWidget)
        return;
    // The row counts in the window's own list, not in the filtered one shown, and is -1 for a
    // record that is not in it.
    int row = g_pSmsModuleWidget->Conversations().indexOf(conversation);
    // A search result becomes a real conversation here. Setting exist to 1 first means that
    // selecting the same record again takes the other branch instead of starting it twice.
    if (searchMode && conversation->exist == 0) {
        conversation->exist = 1;
        g_pSmsModuleWidget->StartNewConversation(conversation);
        SmsModuleWidget::getDefaultAvatarPath(true);
        row = 0;
    } else if (conversation->read == 0) {
        g_pSmsModuleWidget->MarkConversationAsRead(conversation);
    }
    emit conversationUpdatedAferSelection(number, row);
    g_pSmsModuleWidget->GetMessagesForSelectedNumber(number);
    m_selectedNumber = number;
}

void ConversationModel::filterConversations(const QString &text, bool searchMode)
{
    m_searchMode = searchMode;
    QList<QSharedPointer<Conversation>> result;
    // Numbers already in the result. Sources are visited in a fixed order, so an existing
    // conversation wins over a directory user with the same number, and a user over a contact.
    QSet<QString> listed;
    const auto matches = [&text](const QString &value) { return value.contains(text, Qt::CaseInsensitive); };
    if (g_pSmsModuleWidget) {
        for (const QSharedPointer<Conversation> &c : g_pSmsModuleWidget->Conversations()) {
            // Text narrows the existing conversations only in search mode; otherwise all of them
            // stay, whatever was typed.
            if (searchMode && !text.isEmpty() && !matches(c->name) && !matches(c->number))
                continue;
            result.append(c);
            listed.insert(c->number);
        }
    }
    if (!text.isEmpty()) {
        if (g_pServer) {
            for (User *user : g_pServer->GetUsers()) {
                if (!user || user->IsOurUser() || !matches(user->GetName(false)))
                    continue;
                for (const QVariant &entry : user->GetMobileNumbers()) {
                    const QVariantMap map = entry.toMap();
                    // Here the map's key is the number and its value the label; the contacts below
                    // store them the other way round. Each number of a matching user gives its own
                    // row, with exist 0 and read 1 so that selecting it does not try to mark it as
                    // read.
                    for (auto it = map.cbegin(); it != map.cend(); ++it) {
                        const QString number = Normalised(it.key());
                        if (listed.contains(number))
                            continue;
                        auto c = QSharedPointer<Conversation>::create(number, user->GetName(false), QString(), 0, 1,
                                                                      0, Now());
                        c->phone_type = it.value().toString();
                        result.append(c);
                        listed.insert(number);
                    }
                }
            }
        }
        if (g_pContactManager) {
            for (Contact *contact : g_pContactManager->GetContacts()) {
                if (!contact || !matches(contact->name))
                    continue;
                for (auto it = contact->numbers.cbegin(); it != contact->numbers.cend(); ++it) {
                    const QString number = Normalised(it.value());
                    if (listed.contains(number))
                        continue;
                    auto c = QSharedPointer<Conversation>::create(number, contact->name, QString(), 0, 1, 0, Now());
                    c->phone_type = it.key();
                    result.append(c);
                    listed.insert(number);
                }
            }
        }
    }
    // The typed number goes in front of all matches, so pressing Enter picks it first. The name is
    // left empty for the constructor to look up.
    if (!listed.contains(text) && isValidNumber(text) && text.size() >= 3)
        result.prepend(QSharedPointer<Conversation>::create(Normalised(text), QString(), QString(), 0, 1, 0, Now()));
    updateConversationsList(result);
    // Must follow the list update, since selectedConversation searches the rows now shown. If the
    // remembered number is not among them, nothing is selected.
    if (text.isEmpty())
        selectedConversation(m_selectedNumber, false);
}

bool ConversationModel::isValidNumber(const QString &text)
{
    // Counts digits rather than characters: "+1 (23)" has three and passes, "(12)-" has two and
    // fails, and "123a" fails at the letter.
    int digits = 0;
    for (const QChar c : text) {
        if (c.isDigit()) {
            ++digits;
        } else if (c != QLatin1Char('+') && c != QLatin1Char(' ') && c != QLatin1Char('(') && c != QLatin1Char(')') &&
                   c != QLatin1Char('-')) {
            return false;
        }
    }
    return digits >= 3;
}

void ConversationModel::deleteConversation(const QString &number)
{
    // An empty number stands for all conversations, and the question changes to match.
    const QString question = number.isEmpty()
                                 ? tr("Are you sure you want to delete all conversations?")
                                 : tr("Are you sure you want to delete all sms messages for selected user?");
    if (MsgBoxInformation(question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    // After a confirmed deletion callSelectedContact has nothing to dial until another
    // conversation is selected.
    m_selectedNumber.clear();
    if (g_pSmsModuleWidget)
        g_pSmsModuleWidget->DeleteConversation(number);
}

void ConversationModel::pressedEnterInSearchBox(const QString &input)
{
    // The first row shown is taken, whatever its source; passing true lets a search result turn
    // into a conversation.
    if (!m_list.isEmpty() && !input.isEmpty())
        selectedConversation(m_list.constFirst()->number, true);
}

void ConversationModel::callSelectedContact()
{
    if (m_selectedNumber.isEmpty()) {
        MsgBoxInformation(tr("There are no conversations"));
        return;
    }
    if (gPhone)
        gPhone->PlaceCall(m_selectedNumber, -1, false, false, true, false);
}

void ConversationModel::markAllConversationsAsRead()
{
    if (g_pSmsModuleWidget)
        g_pSmsModuleWidget->MarkAllConversationsAsRead();
}

void ConversationModel::changeConversationLastMessage(const QString &number, const QString &text, bool outgoing)
{
    // Looks only among the rows shown, so a number filtered out of the pane changes nothing here.
    const QSharedPointer<Conversation> conversation = findConversation(number);
    if (!conversation)
        return;
    // An outgoing text is stored as inbound 0 and read 1, an incoming one as inbound 1 and read 0,
    // which makes selectedConversation mark it as read later.
    conversation->message = text;
    conversation->inbound = outgoing ? 0 : 1;
    conversation->read = outgoing ? 1 : 0;
    // Shows the window's full list again, replacing any filtered rows.
    if (g_pSmsModuleWidget)
        updateConversationsList(g_pSmsModuleWidget->Conversations());
    if (outgoing)
        emit conversationUpdatedAferSelection(number, 0);
}
