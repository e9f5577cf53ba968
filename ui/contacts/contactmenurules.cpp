/*
 * Turns the facts about a selection into one state per menu entry without touching a menu. It
 * first sets the visibility of every entry, then the texts and the enabled flags according to the
 * kind of the first row. Later assignments win, so the shared lines at the end have the last word
 * on the entries they name.
 */
#include "ui/contacts/contactmenurules.h"

QVector<ContactMenuRules::State> ContactMenuRules::Decide(const Facts &facts)
{
    // Indexed by Entry, where the closing EntryCount gives the size. Each entry starts hidden,
    // enabled and without a text of its own.
    QVector<State> states(EntryCount);
    const bool user = facts.kind == UserKind;
    const bool contact = facts.kind == ContactKind;
    const bool recent = facts.kind == RecentKind;
    const bool single = facts.count == 1;
    const bool several = facts.count > 1;
    const bool chat = facts.chatOn;
    auto visible = [&states](Entry entry, bool on) { states[entry].visible = on; };

    visible(Call, recent || single);
    visible(CallWith, (recent || single) && facts.devices > 1);
    visible(CallAfterEdit, recent);
    visible(CopyNumber, recent);
    visible(Chat, user && single && chat);
    visible(SendFile, user && single && chat);
    visible(SendVCard, contact && single);
    visible(VideoCall, user && single);
    visible(CallOnAvailable, user && single);
    visible(ChatHistory, user && single && chat);
    visible(AskForAttention, user && single);
    visible(ContactInformation, user && single);
    visible(PickupCall, user && single);
    visible(ConferenceCall, several && (user || contact));
    // The kind describes the first row only, so a mixed selection can still be of the user kind;
    // allUsers covers the other rows.
    visible(GroupChat, several && facts.allUsers && chat);
    visible(SendEmail, user || contact);
    visible(Voicemail, user && single);
    visible(CallMonitor, user && single);
    visible(ChangeAlias, user && single);
    visible(Block, user && single && chat);
    visible(Hide, facts.allUsers);
    visible(SendFax, contact && single);
    visible(SendSms, facts.smsOn && single && (user || contact || recent));
    visible(OpenCrmContact, contact && single);
    visible(AddToFavorites, (user || contact) && single);
    visible(Subscribe, user && single && chat);
    visible(AddToAddressBook, recent && single);
    visible(AddToGoogle, recent && single);

    if (facts.allUsers) {
        // With three users selected, 0 hidden gives "Hide", 3 give "Unhide", and 1 or 2 give the
        // mixed text.
        if (facts.hidden == 0)
            states[Hide].text = tr("Hide");
        else if (facts.hidden == facts.count)
            states[Hide].text = tr("Unhide");
        else
            states[Hide].text = tr("Show/Hide users");
    }

    if (recent && !facts.grid) {
        states[AddToAddressBook].enabled = true;
        states[AddToGoogle].enabled = facts.googleEmail;
    }
    if (user) {
        states[Chat].enabled = true;
        states[SendFile].enabled = facts.person && facts.personChatOnline;
        states[AskForAttention].enabled = facts.person && facts.personChatOnline;
        states[Block].enabled = true;
        states[Hide].enabled = true;
        states[CallOnAvailable].enabled = true;
        // A user row may come without its directory record; entries that depend on that record are
        // then greyed below.
        if (facts.person) {
            states[AddToFavorites].text = facts.personFavorite ? tr("Remove from favorites") : tr("Add to favorites");
            states[Block].text = facts.personBlocked ? tr("Unblock") : tr("Block");
            // A callback already asked for goes before the user's present state, so the entry
            // offers to cancel it. With personCallback 0 and a user neither on a call, nor in
            // do-not-disturb, nor online in chat, the offer is to call at the next login.
            if (facts.personCallback == 2)
                states[CallOnAvailable].text = tr("Cancel Call On Login");
            else if (facts.personCallback == 1)
                states[CallOnAvailable].text = tr("Cancel Call On Available");
            else if (facts.personOnCall || facts.personDnd || facts.personChatOnline)
                states[CallOnAvailable].text = tr("Call On Available");
            else
                states[CallOnAvailable].text = tr("Call when user Logs In");
            states[PickupCall].enabled = facts.personRinging;
        } else {
            states[AddToFavorites].enabled = false;
            states[Block].enabled = false;
            states[CallOnAvailable].enabled = false;
            states[PickupCall].enabled = false;
        }
        states[Subscribe].text = tr("Re-request subscription");
    } else if (contact) {
        for (Entry entry : {Chat, SendFile, AskForAttention, Block, Hide, CallOnAvailable})
            states[entry].enabled = false;
        states[AddToFavorites].text = facts.contactFavorite ? tr("Remove from favorites") : tr("Add to favorites");
        states[SendFax].enabled = facts.contactHasFax;
        states[Subscribe].text = tr("Subscribe");
        states[OpenCrmContact].enabled = facts.contactIsCrm;
    }
    // These lines run for all kinds, recent calls included, and override what was set above.
    for (Entry entry : {Subscribe, Voicemail, ChatHistory, CallMonitor, ContactInformation, VideoCall, ChangeAlias})
        states[entry].enabled = user;
    states[SendEmail].enabled = user || contact;
    // Having no number that can take a message greys the entry even where SMS is on.
    states[SendSms].enabled = facts.smsNumbers > 0;
    return states;
}
