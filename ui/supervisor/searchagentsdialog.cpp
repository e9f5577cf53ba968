#include "ui/supervisor/searchagentsdialog.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SearchAgentsDialog::SearchAgentsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchAgentsDialog"));
    setStyleSheet(QStringLiteral("QDialog{background-color:white;}"));
    auto *layout = new QVBoxLayout(this);
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setMinimumHeight(30);
    txtSearch->setStyleSheet(QStringLiteral(
        "QLineEdit{border-top-left-radius:8px;border-bottom-right-radius:8px;padding-left:5px;"
        "background-color:#F2F2F2;border:1px solid #CDCDCD;color:black;font-size:13px;}"));
    listWidget = new QListWidget(this);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setAlternatingRowColors(true);
    listWidget->setStyleSheet(QStringLiteral(
        "QListWidget{font-size:13px;background-color:white;alternate-background-color:#FBFBFB;}"
        "QListWidget::item{height:30px;}"
        "QListWidget::item:selected{color:#1588C9;background:transparent;}"));
    layout->addWidget(txtSearch);
    layout->addWidget(listWidget);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    btnClose->setMinimumSize(120, 30);
    btnClose->setFixedHeight(30);
    btnClose->setStyleSheet(QStringLiteral(
        "QPushButton{border:1px solid #CDCDCD;background-color:#E7E3E7;color:black;border-radius:15px;}"));
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    btnOK->setMinimumSize(120, 30);
    btnOK->setFixedHeight(30);
    btnOK->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background-color:#1588C9;color:white;border-radius:15px;}"));
    buttons->addWidget(btnClose);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    RetranslateUi();

    connect(txtSearch, &QLineEdit::textChanged, this, &SearchAgentsDialog::search);
    connect(listWidget, &QListWidget::doubleClicked, this, &SearchAgentsDialog::accept);
    connect(txtSearch, &QLineEdit::returnPressed, this, &SearchAgentsDialog::onReturnPressed);
    connect(btnOK, &QPushButton::clicked, this, &SearchAgentsDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &SearchAgentsDialog::close);
    search(QString());
}

SearchAgentsDialog::~SearchAgentsDialog() = default;

void SearchAgentsDialog::RetranslateUi()
{
    setWindowTitle(tr("Search agents"));
    txtSearch->setPlaceholderText(tr("Search"));
    btnClose->setText(tr("Close"));
    btnOK->setText(tr("Manage agent"));
}

void SearchAgentsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void SearchAgentsDialog::search(const QString &query)
{
    listWidget->clear();
    if (!g_CallCenterManager)
        return;
    const QIcon icon(QStringLiteral(":/images/user_2_avatar_online.png"));
    for (const Agent *agent : g_CallCenterManager->agents()) {
        if (!query.isEmpty() && !agent->name.contains(query, Qt::CaseInsensitive)
            && !agent->number.contains(query, Qt::CaseInsensitive))
            continue;
        const QString text = agent->agent_type == 1 ? tr("%1 (agent: %2)").arg(agent->name, agent->number)
                                                    : tr("%1 (ext: %2)").arg(agent->name, agent->number);
        auto *item = new QListWidgetItem(icon, text, listWidget);
        item->setData(Qt::UserRole, agent->id);
    }
    listWidget->sortItems(Qt::AscendingOrder);
}

void SearchAgentsDialog::onReturnPressed()
{
    if (listWidget->count() != 1)
        return;
    listWidget->setCurrentRow(0);
    accept();
}

void SearchAgentsDialog::accept()
{
    QListWidgetItem *item = listWidget->currentItem();
    if (!item || !item->isSelected()) {
        MsgBoxInformation(tr("Please select an agent."), QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName));
        return;
    }
    const QString id = item->data(Qt::UserRole).toString();
    QDialog::accept();
    if (g_CallCenterManager)
        g_CallCenterManager->showAgentInfo(id);
}
