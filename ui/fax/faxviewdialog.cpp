#include "ui/fax/faxviewdialog.h"

#include "core/base/desktophelpers.h"
#include "core/base/desktoplauncher.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/privatefiles.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/waitdialog.h"
#include "ui/contacts/contactsview.h"

// Qt
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

FaxViewDialog *g_pFaxViewDialog = nullptr;

namespace {

QString title()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

const QString kFaxFiles = QStringLiteral("FaxFiles");

} // namespace

bool FaxTreeItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    if (column != m_dateColumn)
        return QTreeWidgetItem::operator<(other);
    const FaxInfo *mine = FaxViewDialog::InfoOf(this);
    const FaxInfo *theirs = FaxViewDialog::InfoOf(&other);
    if (!mine || !theirs)
        return QTreeWidgetItem::operator<(other);
    return mine->time > theirs->time;
}

FaxInfo *FaxViewDialog::InfoOf(const QTreeWidgetItem *item)
{
    return item ? static_cast<FaxInfo *>(item->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

FaxViewDialog::FaxViewDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pFaxViewDialog = this;

    // The form.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("#titleBar { background: #1588C9; } #titleBar QLabel { color: white; }"));
    auto *titleLayout = new QHBoxLayout(titleBar);
    auto *titleText = new QLabel(titleBar);
    titleText->setObjectName(QStringLiteral("lblTitle"));
    titleLayout->addWidget(titleText);
    titleLayout->addStretch(1);
    lblRefresh = new QTaveloLabel(titleBar);
    lblRefresh->setPixmap(QPixmap(QStringLiteral(":/images2/refresh.png")));
    lblDownload = new QTaveloLabel(titleBar);
    lblDownload->setPixmap(QPixmap(QStringLiteral(":/images2/open.png")));
    titleLayout->addWidget(lblRefresh);
    titleLayout->addWidget(lblDownload);
    layout->addWidget(titleBar);

    auto *pageBar = new QWidget(this);
    pageBar->setObjectName(QStringLiteral("pageBar"));
    pageBar->setAttribute(Qt::WA_StyledBackground);
    pageBar->setStyleSheet(QStringLiteral("#pageBar { background: #F2F2F2; }"));
    auto *pageLayout = new QHBoxLayout(pageBar);
    lblInbound = new QTaveloLabel(pageBar);
    lblOutbound = new QTaveloLabel(pageBar);
    lblInbound->setCursor(Qt::PointingHandCursor);
    lblOutbound->setCursor(Qt::PointingHandCursor);
    pageLayout->addWidget(lblInbound);
    pageLayout->addWidget(lblOutbound);
    pageLayout->addStretch(1);
    cboFilter = new QComboBox(pageBar);
    pageLayout->addWidget(cboFilter);
    layout->addWidget(pageBar);

    tabWidget = new QStackedWidget(this);
    auto makeTree = [this](int columns) {
        auto *tree = new QTreeWidget(tabWidget);
        tree->setColumnCount(columns);
        tree->setSortingEnabled(true);
        tree->setAlternatingRowColors(true);
        tree->setRootIsDecorated(false);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        tabWidget->addWidget(tree);
        return tree;
    };
    treeInbound = makeTree(4);
    treeOutbound = makeTree(5);
    layout->addWidget(tabWidget, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(9, 6, 9, 9);
    auto *infoIcon = new QLabel(this);
    infoIcon->setPixmap(QPixmap(QStringLiteral(":/images2/info-gray.png")));
    lblInfo = new QLabel(this);
    btnClose = new QPushButton(this);
    bottom->addWidget(infoIcon);
    bottom->addWidget(lblInfo, 1);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);

    m_waitDialog = new WaitDialog(this);
    retranslate();
    tabWidget->setCurrentIndex(0);
    ClearFaxList();
    ClearOutboundFaxList();
    updateContent();

    // The context menu and the connections.
    contextMenu = new QMenu(this);
    QAction *open = contextMenu->addAction(tr("Open"));
    QAction *refresh = contextMenu->addAction(tr("Refresh"));
    QAction *folder = contextMenu->addAction(tr("Open containing folder"));
    connect(open, &QAction::triggered, this, &FaxViewDialog::OnDownloadFax);
    connect(refresh, &QAction::triggered, this, &FaxViewDialog::OnRefreshFaxList);
    connect(folder, &QAction::triggered, this, &FaxViewDialog::onOpenContainingFolder);
    for (QTreeWidget *tree : {treeInbound, treeOutbound}) {
        connect(tree, &QWidget::customContextMenuRequested, this, &FaxViewDialog::customContextMenuRequested);
        connect(tree, &QTreeWidget::itemDoubleClicked, this, &FaxViewDialog::itemDoubleClicked);
    }
    connect(lblDownload, &QTaveloLabel::clicked, this, &FaxViewDialog::OnDownloadFax);
    connect(lblRefresh, &QTaveloLabel::clicked, this, &FaxViewDialog::OnRefreshFaxList);
    connect(m_waitDialog, &WaitDialog::canceled, this, &FaxViewDialog::OnDownloadCanceled);
    connect(lblInbound, &QTaveloLabel::clicked, this, &FaxViewDialog::onTabClicked);
    connect(lblOutbound, &QTaveloLabel::clicked, this, &FaxViewDialog::onTabClicked);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    if (g_pServer) {
        connect(g_pServer, &Server::faxListReceived, this, &FaxViewDialog::OnFaxListReceived);
        connect(g_pServer, &Server::outboundFaxListReceived, this, &FaxViewDialog::OnOutboundFaxListReceived);
        connect(g_pServer, &Server::faxFileReceived, this, &FaxViewDialog::OnFaxFileReceived);
    }

    // The remembered files, without those deleted meanwhile.
    const QVariantMap stored = GetProfileSettingsValue(kFaxFiles, QVariantMap()).toMap();
    bool dropped = false;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QString path = it.value().toString();
        if (!QFileInfo::exists(path)) {
            dropped = true;
            continue;
        }
        m_fileMap.insert(it.key(), QDir::toNativeSeparators(path));
    }
    if (dropped)
        StoreFileMap();

    // Order, title, the lists, the period.
    treeInbound->sortByColumn(2, Qt::AscendingOrder);
    treeOutbound->sortByColumn(3, Qt::AscendingOrder);
    setWindowTitle(tr("Fax History"));
    if (g_pServer) {
        g_pServer->GetFaxList();
        g_pServer->GetOutboundFaxList();
    }
    cboFilter->addItems({tr("All"), tr("Last week"), tr("Last month"), tr("Last 6 months"), tr("Last year")});
    cboFilter->setCurrentIndex(GetSettingsValue(QStringLiteral("fax_filter"), 2).toInt());
    connect(cboFilter, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FaxViewDialog::OnFilterChanged);
    resize(640, 420);
}

FaxViewDialog::~FaxViewDialog()
{
    ClearFaxList();
    ClearOutboundFaxList();
    if (g_pFaxViewDialog == this)
        g_pFaxViewDialog = nullptr;
}

void FaxViewDialog::retranslate()
{
    if (auto *titleText = findChild<QLabel *>(QStringLiteral("lblTitle")))
        titleText->setText(tr("Fax Documents"));
    lblRefresh->setToolTip(tr("Refresh"));
    lblDownload->setToolTip(tr("Open"));
    lblInbound->setText(tr("INBOUND"));
    lblOutbound->setText(tr("OUTBOUND"));
    treeInbound->setHeaderLabels({tr("From"), tr("To"), tr("Date / Time"), tr("File")});
    treeOutbound->setHeaderLabels({tr("To"), tr("Pages"), tr("Status"), tr("Date / Time"), tr("File")});
    btnClose->setText(tr("Close"));
    setWindowTitle(tr("Fax History"));
}

uint FaxViewDialog::GetFilterTimestamp()
{
    return Server::FaxFilterTimestamp();
}

QString FaxViewDialog::FreeFileName(const QString &folder, const QString &extension)
{
    QString path = folder + QStringLiteral("/Fax") + extension;
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder + QStringLiteral("/Fax (%1)").arg(n) + extension;
    return path;
}

void FaxViewDialog::StoreFileMap()
{
    SetProfileSettingsValue(kFaxFiles, m_fileMap);
}

void FaxViewDialog::ClearFaxList()
{
    for (int i = 0; i < treeInbound->topLevelItemCount(); ++i)
        delete InfoOf(treeInbound->topLevelItem(i));
    treeInbound->clear();
    m_inboundIndex.clear();
}

void FaxViewDialog::ClearOutboundFaxList()
{
    for (int i = 0; i < treeOutbound->topLevelItemCount(); ++i)
        delete InfoOf(treeOutbound->topLevelItem(i));
    treeOutbound->clear();
    m_outboundIndex.clear();
}

void FaxViewDialog::OnFaxListReceived(QVariantList faxes)
{
    m_faxes = faxes;
    ClearFaxList();
    const QString own = g_pServer ? g_pServer->GetUsername(false) : QString();
    treeInbound->setSortingEnabled(false);
    for (const QVariant &value : qAsConst(faxes)) {
        const QVariantMap fax = value.toMap();
        const QString ext = fax.value(QStringLiteral("ext")).toString();
        if (ext != own)
            continue;
        QString callerId = fax.value(QStringLiteral("callerid")).toString();
        if (callerId.isEmpty() || callerId.contains(QLatin1String("unknown"), Qt::CaseInsensitive))
            callerId = tr("Unknown");
        auto *info = new FaxInfo;
        info->uid = fax.value(QStringLiteral("uid")).toString();
        info->time = fax.value(QStringLiteral("date")).toString().toUInt();
        auto *item = new FaxTreeItem(2);
        item->setText(0, callerId);
        item->setText(1, ext);
        item->setText(2, QDateTime::fromSecsSinceEpoch(info->time).toLocalTime().toString(QStringLiteral("dd MMMM yyyy, hh:mm")));
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(info)));
        if (m_fileMap.contains(info->uid)) {
            info->filePath = m_fileMap.value(info->uid).toString();
            item->setText(3, QFileInfo(info->filePath).fileName());
        }
        // A uid given twice: the later row is the one the index finds.
        treeInbound->addTopLevelItem(item);
        m_inboundIndex.insert(info->uid, item);
    }
    treeInbound->setSortingEnabled(true);
    if (tabWidget->currentIndex() == 0)
        lblInfo->setText(tr("Received: %1").arg(treeInbound->topLevelItemCount()));
}

void FaxViewDialog::OnOutboundFaxListReceived(QVariantList faxes)
{
    m_outboundFaxes = faxes;
    ClearOutboundFaxList();
    treeOutbound->setSortingEnabled(false);
    for (const QVariant &value : qAsConst(faxes)) {
        const QVariantMap fax = value.toMap();
        auto *info = new FaxInfo;
        info->uid = fax.value(QStringLiteral("uid")).toString();
        info->time = fax.value(QStringLiteral("date")).toString().toUInt();
        auto *item = new FaxTreeItem(3);
        item->setText(0, fax.value(QStringLiteral("ext")).toString());
        item->setText(1, fax.value(QStringLiteral("pages_sent")).toString() + QLatin1Char('/')
                             + fax.value(QStringLiteral("pages_total")).toString());
        item->setText(2, fax.value(QStringLiteral("status")).toString());
        item->setText(3, QDateTime::fromSecsSinceEpoch(info->time).toLocalTime().toString(QStringLiteral("dd MMMM yyyy, hh:mm")));
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(info)));
        if (m_fileMap.contains(info->uid)) {
            info->filePath = m_fileMap.value(info->uid).toString();
            item->setText(4, QFileInfo(info->filePath).fileName());
        }
        treeOutbound->addTopLevelItem(item);
        m_outboundIndex.insert(info->uid, item);
    }
    treeOutbound->setSortingEnabled(true);
    if (tabWidget->currentIndex() == 1)
        lblInfo->setText(tr("Sent: %1").arg(treeOutbound->topLevelItemCount()));
}

void FaxViewDialog::OnFilterChanged(int index)
{
    SetSettingsValue(QStringLiteral("fax_filter"), index);
    OnRefreshFaxList();
}

void FaxViewDialog::OnRefreshFaxList()
{
    if (!g_pServer)
        return;
    g_pServer->GetFaxList();
    g_pServer->GetOutboundFaxList();
}

QTreeWidgetItem *FaxViewDialog::GetSelectedItem() const
{
    auto *tree = tabWidget->currentIndex() == 1 ? treeOutbound : treeInbound;
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void FaxViewDialog::itemDoubleClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column)
    if (item)
        Download(item);
}

void FaxViewDialog::OnDownloadFax()
{
    QTreeWidgetItem *item = GetSelectedItem();
    if (!item) {
        MsgBoxInformation(tr("Please select fax to open or double click on it."), QMessageBox::Ok, title());
        return;
    }
    Download(item);
}

void FaxViewDialog::Download(QTreeWidgetItem *item)
{
    FaxInfo *info = InfoOf(item);
    if (!info)
        return;
    if (!IsLoggedIn()) {
        MsgBoxError(tr("You are not logged in."), QMessageBox::Ok, title());
        return;
    }
    if (!info->filePath.isEmpty()) {
        if (QFileInfo::exists(info->filePath)) {
            OpenFile(info->filePath);
            return;
        }
        const QString gone = info->filePath;
        m_fileMap.remove(info->uid);
        info->filePath.clear();
        item->setText(item->treeWidget() == treeOutbound ? 4 : 3, QString());
        StoreFileMap();
        MsgBoxInformation(tr("%1 does not exist anymore.").arg(gone), QMessageBox::Ok, title());
    }
    ShowWaitDialog(true);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    m_pendingDownload = info->uid;
    if (g_pServer) {
        QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_get_fax_file")},
                            {QStringLiteral("uid"), info->uid},
                            {QStringLiteral("actionid"), info->uid}};
        g_pServer->SendCommand(request);
    }
}

void FaxViewDialog::ShowWaitDialog(bool show)
{
    if (show) {
        m_waitDialog->Reset();
        m_waitDialog->SetText(tr("Downloading, please wait few seconds..."));
        m_waitDialog->show();
    } else {
        m_waitDialog->Close();
    }
}

void FaxViewDialog::OnDownloadCanceled()
{
    m_pendingDownload.clear();
}

void FaxViewDialog::OnFaxFileReceived(QVariantMap &data)
{
    const QString uid = data.value(QStringLiteral("actionid")).toString();
    if (m_pendingDownload.isEmpty() || uid != m_pendingDownload)
        return;
    m_pendingDownload.clear();
    ShowWaitDialog(false);

    // Only a document the PBX says it sent is stored and remembered.
    const QByteArray content = QByteArray::fromBase64(data.value(QStringLiteral("file_content")).toString().toLatin1());
    if (!ValidateQNProxyResponse(data) || content.isEmpty()) {
        QString message = data.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = tr("The fax document could not be downloaded.");
        MsgBoxError(message, QMessageBox::Ok, title());
        return;
    }
    const QString folder = g_AppSettingsFolderPath + QStringLiteral("/Fax");
    if (!MakePrivateFolder(folder)) {
        MsgBoxError(tr("Failed to create folder %1").arg(folder), QMessageBox::Ok, title());
        return;
    }
    QByteArray head = content;
    const int zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    const bool pdf = QString::fromLatin1(head.left(6)).contains(QLatin1String("pdf"), Qt::CaseInsensitive);
    const QString path = QDir::toNativeSeparators(FreeFileName(folder, pdf ? QStringLiteral(".pdf") : QStringLiteral(".tif")));
    QFile out(path);
    if (!EnsurePrivateFile(path) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(content) != content.size()) {
        out.close();
        QFile::remove(path);
        MsgBoxError(tr("Failed to open file for writing."), QMessageBox::Ok, title());
        return;
    }
    out.close();

    QTreeWidgetItem *item = m_inboundIndex.value(uid);
    int fileColumn = 3;
    if (!item) {
        item = m_outboundIndex.value(uid);
        fileColumn = 4;
    }
    if (!item)
        return;
    FaxInfo *info = InfoOf(item);
    info->filePath = path;
    item->setText(fileColumn, QFileInfo(path).fileName());
    m_fileMap.insert(uid, path);
    StoreFileMap();
    item->treeWidget()->viewport()->update();
    OpenFile(path);
}

void FaxViewDialog::OpenFile(const QString &path)
{
    DesktopLauncher::instance()->OpenUrl(QUrl::fromLocalFile(path));
}

void FaxViewDialog::onOpenContainingFolder()
{
    QTreeWidgetItem *item = GetSelectedItem();
    if (!item) {
        MsgBoxInformation(tr("Please select a fax first."), QMessageBox::Ok, title());
        return;
    }
    const FaxInfo *info = InfoOf(item);
    if (!info || info->filePath.isEmpty()) {
        MsgBoxInformation(tr("The selected fax is not downloaded to your computer."), QMessageBox::Ok, title());
        return;
    }
    OpenContainingFolder(info->filePath);
}

void FaxViewDialog::customContextMenuRequested(const QPoint &point)
{
    auto *tree = qobject_cast<QTreeWidget *>(sender());
    Q_UNUSED(point)
    Q_UNUSED(tree)
    contextMenu->exec(QCursor::pos());
}

void FaxViewDialog::onTabClicked()
{
    if (sender() == lblInbound)
        tabWidget->setCurrentIndex(0);
    else if (sender() == lblOutbound)
        tabWidget->setCurrentIndex(1);
    updateContent();
}

void FaxViewDialog::updateContent()
{
    const QString active = QStringLiteral("background: #6A6767; color: white; font-size: 14px; padding: 0 15px;");
    const QString inactive = QStringLiteral("background: #F2F2F2; color: #292727; font-size: 14px; padding: 0 15px;");
    const bool inbound = tabWidget->currentIndex() == 0;
    lblInbound->setStyleSheet(inbound ? active : inactive);
    lblOutbound->setStyleSheet(inbound ? inactive : active);
    lblInfo->setText(inbound ? tr("Received: %1").arg(treeInbound->topLevelItemCount())
                             : tr("Sent: %1").arg(treeOutbound->topLevelItemCount()));
}

void FaxViewDialog::closeEvent(QCloseEvent *event)
{
    if (g_pContactsView)
        g_pContactsView->UpdateFaxModuleIcon(false);
    QDialog::closeEvent(event);
}

void FaxViewDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && btnClose) {
        retranslate();
        updateContent();
    }
    QDialog::changeEvent(event);
}
