/*
 * Lets a supervisor send a short typed message to ticked desktop clients or to one preset agent.
 * The constructor picks the mode: an agent id fills m_recipient and hides the tree, otherwise
 * OnDestinationChanged fills the tree from the server's client list. OnOK then encodes the text,
 * works out the addressees and passes a command map to g_pServer. The dialog closes with success
 * only after SendCommand returns true, so a refused or failed attempt leaves the text in place.
 */
#include "ui/supervisor/sendmessagedialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/qnproxyclient.h"
#include "core/qnproxy/server.h"

// Qt
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Title()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// The type must match one of the three entries exactly, including case, while "sync" in the name
// rules a client out in any case: a "vrel" client named "DataSync" is left out. The last test
// keeps the sender's own extension off the list.
bool IsRecipient(const QNProxyClient *client, const QString &ownExtension)
{
    static const QStringList kTypes{QStringLiteral("tavelo2"), QStringLiteral("kelvano"), QStringLiteral("vrel")};
    return kTypes.contains(client->GetType()) && !client->GetName().contains(QLatin1String("sync"), Qt::CaseInsensitive)
           && client->GetUsername() != ownExtension;
}

} // namespace

SendMessageDialog::SendMessageDialog(const QString &agentId, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QStringLiteral("SendMessageDialog"));
    setWindowTitle(tr("Send Message"));
    auto *layout = new QVBoxLayout(this);
    lblSelectUsers = new QLabel(tr("Please select who should get this message:"), this);
    lblSelectUsers->setObjectName(QStringLiteral("lblSelectUsers"));
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setColumnCount(3);
    tree->setHeaderLabels({tr("Client"), tr("Number"), tr("Name")});
    tree->setColumnWidth(0, 200);
    tree->setColumnWidth(1, 80);
    tree->setColumnWidth(2, 200);
    tree->setAlternatingRowColors(true);
    tree->setRootIsDecorated(false);
    layout->addWidget(lblSelectUsers);
    layout->addWidget(tree);
    auto *form = new QGridLayout;
    auto *typeLabel = new QLabel(tr("Message type:"), this);
    typeLabel->setObjectName(QStringLiteral("label_3"));
    cboType = new QComboBox(this);
    cboType->setObjectName(QStringLiteral("cboType"));
    cboType->addItems({tr("Info"), tr("Warning"), tr("Alert")});
    auto *messageLabel = new QLabel(tr("Message:"), this);
    messageLabel->setObjectName(QStringLiteral("label_2"));
    txtMessage = new QLineEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setMaxLength(150);
    form->addWidget(typeLabel, 0, 0);
    form->addWidget(cboType, 0, 1);
    form->addWidget(messageLabel, 1, 0);
    form->addWidget(txtMessage, 1, 1);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSend = new QPushButton(tr("Send Message"), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnClose = new QPushButton(tr("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnSend);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    resize(560, 580);

    // For id "17", m_recipient becomes "agent:17", and being non-empty it makes OnOK skip the
    // tree. The 560 by 580 window shrinks to 410 by 180 because the tree is gone.
    if (!agentId.isEmpty()) {
        m_recipient = QStringLiteral("agent:") + agentId;
        lblSelectUsers->hide();
        tree->hide();
        resize(width() - 150, height() - 400);
    } else {
        OnDestinationChanged(0);
    }
    // The combo box already stands on its first entry before the connection below exists, so the
    // matching colour has to be applied by hand once.
    OnMessageTypeChanged(cboType->currentIndex());
    connect(cboType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SendMessageDialog::OnMessageTypeChanged);
    connect(btnSend, &QPushButton::clicked, this, &SendMessageDialog::OnOK);
    connect(btnClose, &QPushButton::clicked, this, &SendMessageDialog::OnCancel);
}

SendMessageDialog::~SendMessageDialog() = default;

void SendMessageDialog::OnDestinationChanged(int index)
{
    Q_UNUSED(index)
    tree->show();
    // The rows are rebuilt from nothing, so ticks set before a call are lost. Without a server the
    // tree simply stays empty.
    tree->clear();
    if (g_pServer) {
        const QString own = g_pServer->GetUsername(false);
        for (const QNProxyClient *client : g_pServer->GetQNProxyClients()) {
            if (!IsRecipient(client, own))
                continue;
            // The row names the client; its connection id addresses it.
            auto *item = new QTreeWidgetItem(tree);
            item->setText(0, client->GetName());
            item->setText(1, client->GetUsername());
            item->setText(2, g_pServer->GetName(client->GetUsername()));
            // OnOK reads this id back from column 0 under the same role, so both places must
            // agree.
            item->setData(0, Qt::UserRole, client->GetUID());
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
    }
    resize(width(), 580);
}

void SendMessageDialog::OnMessageTypeChanged(int index)
{
    // The order follows the entries of cboType: green for Info, orange for Warning, red for Alert.
    // An index of -1, which a combo box reports for no selection, leaves the colour as it is.
    static const char *const kColours[] = {"background-color: rgb(202,255,202)", "background-color: rgb(255,223,191)",
                                           "background-color: rgb(255,91,91)"};
    if (index < 0 || index > 2)
        return;
    txtMessage->setStyleSheet(QString::fromLatin1(kColours[index]));
}

void SendMessageDialog::OnOK()
{
    const QString text = txtMessage->text();
    if (text.isEmpty()) {
        MsgBoxInformation(tr("You cannot send an empty message."), QMessageBox::Ok, Title());
        return;
    }
    // Base64 turns the Latin-1 bytes into plain ASCII, so "Hi" travels as "SGk=".
    const QString message = QString::fromLatin1(text.toLatin1().toBase64());
    QString to = m_recipient;
    if (to.isEmpty()) {
        QStringList ids;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = tree->topLevelItem(i);
            if (item->checkState(0) == Qt::Checked)
                ids.append(item->data(0, Qt::UserRole).toString());
        }
        // Two ticked clients with ids A and B give "A | B"; no ticks give an empty string, which
        // the next check catches.
        to = ids.join(QStringLiteral(" | "));
    }
    // Only the list mode can get here with nothing, and the row count tells "nobody ticked" from
    // "nobody there".
    if (to.isEmpty()) {
        MsgBoxInformation(tree->topLevelItemCount() > 0
                              ? tr("Please select some of the agents or supervisors.")
                              : tr("There are no agents and supervisors available currently."),
                          QMessageBox::Ok, Title());
        return;
    }
    // These words go into the command and stay untranslated, unlike the labels in cboType. They
    // share its order, so "Info" is sent as "Information".
    static const char *const kTypes[] = {"Information", "Warning", "Alert"};
    const int type = qBound(0, cboType->currentIndex(), 2);
    QVariantMap command{{QStringLiteral("message"), message},
                        {QStringLiteral("from"), QStringLiteral("ext:") + (g_pServer ? g_pServer->GetUsername(false) : QString())},
                        {QStringLiteral("to"), to},
                        {QStringLiteral("type"), QString::fromLatin1(kTypes[type])}};
    // A null server skips the call and falls through to the error box.
    if (g_pServer && g_pServer->SendCommand(command)) {
        MsgBoxInformation(tr("Message has been sent successfully."), QMessageBox::Ok, Title());
        QDialog::accept();
        return;
    }
    MsgBoxError(tr("The message could not be sent."), QMessageBox::Ok, Title());
}

void SendMessageDialog::OnCancel()
{
    QDialog::reject();
}
