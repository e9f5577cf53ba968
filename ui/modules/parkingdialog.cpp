#include "ui/modules/parkingdialog.h"

#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/desktop/cocoainitializer.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/common/moduletitlestrip.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/modules/parkingwidget.h"

// Qt
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

ParkingDialog *g_pParkingDialog = nullptr;

namespace {

const char kAutoCloseKey[] = "autoclose_parking_dialog";

QString DisplayName(const QString &number, const QString &name)
{
    if (const User *user = g_pServer ? g_pServer->FindUser(number) : nullptr)
        return user->GetName(false);
    return name.isEmpty() ? number : name;
}

QString Text(const QVariantMap &json, const char *key)
{
    return json.value(QLatin1String(key)).toString();
}

} // namespace

QString ParkingDialog::ParkSlot::getParkeeDisplayName() const
{
    return DisplayName(parkeeNumber, parkeeName);
}

QString ParkingDialog::ParkSlot::getParkerDisplayName() const
{
    return DisplayName(parkerNumber, parkerName);
}

ParkingDialog::ParkingDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    BuildForm();
    g_pParkingDialog = this;
    lblAttachDialog->setToolTip(tr("Attach to %1 window").arg(QLatin1String(tavelo::kDisplayName)));
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(lblAttachDialog, &QTaveloLabel::clicked, this, &QTaveloDialog::OnAttachDialogClicked);
    connect(lblLockWindow, &QTaveloLabel::clicked, this, &ParkingDialog::onLockWindowClicked);
    lblAttachDialog->hide();
    btnClose->setFocusPolicy(Qt::NoFocus);
    list->setFocusPolicy(Qt::NoFocus);
    m_lock = std::make_unique<AutoCloseLock>(lblLockWindow, QLatin1String(kAutoCloseKey));
    updateWindowContents();
}

ParkingDialog::~ParkingDialog()
{
    if (g_pParkingDialog == this)
        g_pParkingDialog = nullptr;
}

void ParkingDialog::BuildForm()
{
    setObjectName(QStringLiteral("ParkingDialog"));
    setStyleSheet(QStringLiteral("QDialog { background-color: white; }"));
    setFixedWidth(kWidth);
    QVBoxLayout *layout = nullptr;
    const ModuleTitleStrip strip = CreateModuleTitleStrip(this, &layout, "label_2", true, "lblAttachDialog");
    widgetTop = strip.bar;
    lblLockWindow = strip.lock;
    label_2 = strip.title;
    lblAttachDialog = strip.action;
    lblAttachDialog->setFixedSize(7, 17);
    lblAttachDialog->setPixmap(QPixmap(QStringLiteral(":/images2/attach.png")));

    lblEmpty = new QLabel(this);
    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    lblEmpty->setAlignment(Qt::AlignCenter);
    lblEmpty->setStyleSheet(QStringLiteral("font-family: \"Helvetica Neue\"; font-size: 17px; font-style: italic; "
                                           "color: #BBBBBB; margin-top: 25px; margin-bottom: 25px;"));
    layout->addWidget(lblEmpty);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("list"));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(list);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 10, 10, 10);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(85, 30);
    btnClose->setMaximumHeight(30);
    btnClose->setAutoDefault(false);
    btnClose->setDefault(false);
    btnClose->setAttribute(Qt::WA_MacShowFocusRect, false);
    btnClose->setStyleSheet(QStringLiteral("QPushButton { background-color: #1588C9; color: white; }"));
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    RetranslateUi();
}

void ParkingDialog::RetranslateUi()
{
    setWindowTitle(tr("Parked calls"));
    label_2->setText(tr("Parked Calls"));
    lblEmpty->setText(tr("No parked calls"));
    btnClose->setText(tr("Close"));
}

void ParkingDialog::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::loginStarted, this, &ParkingDialog::reset, Qt::UniqueConnection);
    connect(g_pServer, &Server::callParked, this, &ParkingDialog::park, Qt::UniqueConnection);
    connect(g_pServer, &Server::callUnparked, this, &ParkingDialog::unpark, Qt::UniqueConnection);
}

void ParkingDialog::Redock() const
{
    if (gModuleWindowManager && gModuleWindowManager->IsParkingDialogVisible())
        gModuleWindowManager->PositionCallDialogs(false);
}

void ParkingDialog::park(const QVariantMap &json)
{
    ParkSlot slot;
    slot.uid = Text(json, "uid");
    slot.parkerName = Text(json, "parker_name");
    slot.parkerNumber = Text(json, "parker_num");
    slot.parkeeName = Text(json, "parkee_name");
    slot.parkeeNumber = Text(json, "parkee_num");
    slot.slot = Text(json, "slot");
    slot.lot = g_pServer ? g_pServer->GetParkingExt(slot.slot) : QString();
    // The list is bounded: a PBX does not park more calls than it has slots.
    if (!m_parkedCalls.contains(slot.uid) && m_parkedCalls.size() >= kMaxParkedCalls) {
        Log(QStringLiteral("Parking: more than %1 parked calls, the call %2 is not listed.")
                .arg(kMaxParkedCalls)
                .arg(slot.uid.left(64)),
            LogWarning);
        return;
    }
    m_parkedCalls.insert(slot.uid, slot);
    ScheduleRebuild();
}

void ParkingDialog::unpark(const QVariantMap &json)
{
    m_parkedCalls.remove(Text(json, "uid"));
    ScheduleRebuild();
}

void ParkingDialog::ScheduleRebuild()
{
    // A burst of park events rebuilds the rows once.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildScheduled = false;
        updateWindowContents();
        Redock();
    });
}

void ParkingDialog::reset()
{
    m_parkedCalls.clear();
    updateWindowContents();
}

void ParkingDialog::updateWindowContents()
{
    // The rebuilt list keeps its scroll position.
    const int scrolled = list->verticalScrollBar()->value();
    list->setUpdatesEnabled(false);
    list->clear();
    for (const ParkSlot &slot : qAsConst(m_parkedCalls)) {
        auto *item = new QListWidgetItem(list);
        auto *row = new ParkingWidget(list, slot.getParkeeDisplayName(), slot.slot, slot.getParkerDisplayName());
        item->setSizeHint(QSize(row->sizeHint().width(), ParkingWidget::kHeight));
        list->setItemWidget(item, row);
        connect(row, &ParkingWidget::call, this, &ParkingDialog::onCall);
    }
    const int rows = list->count();
    list->setFixedHeight(qMin(rows * ParkingWidget::kHeight, kListMaxHeight));
    list->setVisible(rows > 0);
    lblEmpty->setVisible(rows == 0);
    list->verticalScrollBar()->setValue(scrolled);
    list->setUpdatesEnabled(true);
    setMinimumSize(kWidth, 0);
    setMaximumSize(kWidth, QWIDGETSIZE_MAX);
    adjustSize();
    updateGeometry();
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
    setFixedSize(kWidth, height());
}

QMap<QString, unsigned int> ParkingDialog::GetOccupiedLotsCount() const
{
    QMap<QString, unsigned int> counts;
    for (const ParkSlot &slot : m_parkedCalls)
        ++counts[slot.lot];
    return counts;
}

void ParkingDialog::onCall(QString slot)
{
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
    if (gPhone)
        gPhone->PlaceCall(slot, -1, false, false, true, false);
    if (m_lock->IsAutoClose() && gModuleWindowManager)
        gModuleWindowManager->ShowParkingDialog(false);
}

void ParkingDialog::onLockWindowClicked()
{
    m_lock->Toggle();
}

void ParkingDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        QTaveloDialog::keyPressEvent(event);
        return;
    }
    if (gModuleWindowManager)
        gModuleWindowManager->ShowParkingDialog(false);
    else
        hide();
}

void ParkingDialog::closeEvent(QCloseEvent *event)
{
    if (gModuleWindowManager)
        gModuleWindowManager->ShowParkingDialog(false);
    event->accept();
}

void ParkingDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
        lblAttachDialog->setToolTip(tr("Attach to %1 window").arg(QLatin1String(tavelo::kDisplayName)));
        m_lock->Refresh();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        CocoaInitializer::SetModuleDialogNSWindowLevels(true);
    }
    QTaveloDialog::changeEvent(event);
}
