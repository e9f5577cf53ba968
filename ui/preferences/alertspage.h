#pragma once

// Qt
#include <QWidget>

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

/// The Alerts page: bringing the program to the front on a call, the
/// desktop notifications of calls, sign-ins, messages and conference joins,
/// and the sounds of a contact's sign-in and of a new message (a row each in
/// `treeAlerts`: on/off, the event, the file, a play icon). The preferences
/// dialog runs its saving steps in the dialog's fixed order.
class AlertsPage final : public QWidget
{
    Q_OBJECT

public:
    explicit AlertsPage(QWidget *parent = nullptr);
    ~AlertsPage() override;

    /// Writes "activate_app_on_inbound_call".
    void SaveActivateOnInboundCall();
    /// Writes "notify_incoming_call", "notify_sign_in", "notify_new_im",
    /// "notify_new_im_always", "notify_new_join_conf" and "notify_call_finished".
    void SaveNotifications();
    /// Writes "sound_sign_in" and "sound_new_im": a checked row's file, else nothing.
    void SaveSounds();
    /// Writes "use_growl".
    void SaveGrowl();

    /// Shows a sound file in a row (an empty path changes nothing).
    void setSoundTreeRow(QTreeWidgetItem *row, const QString &path);
    QTreeWidgetItem *signInRow() const { return m_signInRow; }
    QTreeWidgetItem *messageRow() const { return m_messageRow; }
    /// The file a row plays when nothing else is chosen.
    static QString DefaultSound(bool signIn);

public slots:
    /// The play column plays the row's file.
    void onClick(QTreeWidgetItem *row, int column);
    /// The event and file columns let the user choose another file.
    void onDoubleClick(QTreeWidgetItem *row, int column);

private:
    QCheckBox *m_bringToFront = nullptr;
    QCheckBox *m_growl = nullptr;
    QCheckBox *m_notifyCall = nullptr;
    QCheckBox *m_notifyOnline = nullptr;
    QCheckBox *m_notifyMessage = nullptr;
    QCheckBox *m_notifyJoin = nullptr;
    QCheckBox *m_notifyFinished = nullptr;
    QCheckBox *m_messageSoundAlways = nullptr;
    QLabel *m_note = nullptr;
    QTreeWidget *m_tree = nullptr;
    QTreeWidgetItem *m_signInRow = nullptr;
    QTreeWidgetItem *m_messageRow = nullptr;
};
