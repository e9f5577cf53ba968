#pragma once

#include "core/contacts/contactcard.h"

// Qt
#include <QDialog>
#include <QMultiMap>
#include <QString>
#include <QStringList>

class Contact;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

/// A contact card, sent or received. Outbound it shows one of the user's
/// external contacts and asks for the colleague to send it to (through the
/// PBX) or for an e-mail address; inbound it shows a card a colleague sent,
/// with an editable name, and saves it in the Address Book or in Google.
/// The dialog deletes itself when it finishes.
class SendContactDialog final : public QDialog
{
    Q_OBJECT

public:
    SendContactDialog(bool outbound, bool byEmail, QWidget *parent = nullptr);
    ~SendContactDialog() override;

    /// Opens the outbound dialog for a contact of the panel (modal, not waited for).
    static SendContactDialog *OpenForContact(const Contact &contact, bool byEmail, QWidget *parent);
    /// A card arrived from a colleague: a desktop notice and the inbound dialog;
    /// nothing for an extension the directory does not know.
    static SendContactDialog *ShowReceived(const QString &extension, const QString &envelope, QWidget *parent);

    void SetContactDetails(QString name, QStringList emails, QMultiMap<QString, QString> numbers, bool google,
                           QString sender);
    void SetInboundVCard(const QString &sender, const QString &envelope);
    QString GetName() const;
    QString GetVCard() const;
    QString GetContactData() const;
    bool IsGoogleStorageSelected() const;
    /// The mailto address of the e-mail road.
    QString MailtoLink() const;

    QComboBox *list() const { return m_list; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *nameEditor() const { return m_nameEditor; }
    QLabel *fromLabel() const { return m_from; }
    QGridLayout *details() const { return m_grid; }

public slots:
    void accept() override;
    void OnUserChanged(int index);
    void OnEmailChanged(const QString &text);
    void dialogFinished(int result);

private:
    void Inform(const QString &text);

    QString m_name;
    QStringList m_emails;
    QMultiMap<QString, QString> m_numbers;
    bool m_google = false;
    bool m_outbound = true;
    bool m_byEmail = false;
    QLineEdit *m_nameEditor = nullptr;

    QLabel *m_from = nullptr;
    QGridLayout *m_grid = nullptr;
    QLabel *m_caption = nullptr;
    QComboBox *m_list = nullptr;
    QLineEdit *m_email = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
