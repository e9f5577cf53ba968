#pragma once

// Qt
#include <QCoreApplication>
#include <QString>
#include <QVector>

/// What the person context menu shows for a selection: which of its entries
/// are visible and enabled and which texts they carry, decided from the
/// facts of the selection alone.
class ContactMenuRules final
{
    Q_DECLARE_TR_FUNCTIONS(ContactsView)

public:
    /// The fixed entries, in menu order.
    enum Entry : int {
        Call,
        CallWith,
        CallAfterEdit,
        CopyNumber,
        Chat,
        SendFile,
        SendVCard,
        VideoCall,
        CallOnAvailable,
        ChatHistory,
        AskForAttention,
        ContactInformation,
        PickupCall,
        ConferenceCall,
        GroupChat,
        SendEmail,
        Voicemail,
        CallMonitor,
        ChangeAlias,
        Block,
        Hide,
        SendFax,
        SendSms,
        OpenCrmContact,
        AddToFavorites,
        Subscribe,
        AddToAddressBook,
        AddToGoogle,
        EntryCount
    };

    /// The kind of the first selected row.
    enum Kind : int { UserKind = 0, ContactKind = 1, RecentKind = 2 };

    struct Facts {
        Kind kind = UserKind;
        int count = 0;
        bool allUsers = false;
        int hidden = 0;
        bool chatOn = true;
        int devices = 0;
        bool grid = false;
        bool googleEmail = false;
        // The directory user of the first row (person), when there is one.
        bool person = false;
        bool personChatOnline = false;
        bool personFavorite = false;
        bool personBlocked = false;
        int personCallback = 0;
        bool personOnCall = false;
        bool personDnd = false;
        bool personRinging = false;
        // The contact of the first row.
        bool contactFavorite = false;
        bool contactHasFax = false;
        bool contactIsCrm = false;
        // SMS is enabled for the account, and the numbers of the first row
        // that can take one (a user's mobile numbers, a contact's numbers
        // other than fax, a recent call's number).
        bool smsOn = false;
        int smsNumbers = 0;
    };

    /// One entry's state; an empty text keeps the entry's current text.
    struct State {
        bool visible = false;
        bool enabled = true;
        QString text;
    };

    static QVector<State> Decide(const Facts &facts);
};
