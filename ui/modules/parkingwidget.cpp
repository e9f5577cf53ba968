#include "ui/modules/parkingwidget.h"

#include "core/base/desktophelpers.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

QLabel *NewText(QWidget *parent, const char *name, const char *style)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Names and numbers come from the PBX: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

} // namespace

ParkingWidget::ParkingWidget(QWidget *parent, const QString &parkeeName, const QString &slot,
                             const QString &parkerName)
    : QWidget(parent), m_slot(slot), m_parkerName(parkerName)
{
    setObjectName(QStringLiteral("ParkingWidget"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#ParkingWidget { background-color: white; } QLabel { font-size: 11px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(13, 5, 13, 5);
    row->setSpacing(5);

    lblAvatar = new QLabel(this);
    lblAvatar->setObjectName(QStringLiteral("lblAvatar"));
    lblAvatar->setFixedSize(50, 50);
    lblAvatar->setScaledContents(true);
    row->addWidget(lblAvatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    lblName = NewText(this, "lblName", "font-size: 14px;");
    lblParkedAt = NewText(this, "lblParkedAt", "");
    lblParkedBy = NewText(this, "lblParkedBy", "");
    texts->addWidget(lblName);
    texts->addWidget(lblParkedAt);
    texts->addWidget(lblParkedBy);
    row->addLayout(texts);
    row->addStretch(1);

    lblCall = new QTaveloLabel(this);
    lblCall->setObjectName(QStringLiteral("lblCall"));
    lblCall->setCursor(Qt::PointingHandCursor);
    lblCall->setPixmap(QPixmap(QStringLiteral(":/images2/pick_call_blue.png")));
    row->addWidget(lblCall);

    lblName->setText(parkeeName);
    RetranslateUi();

    // The picture of the user whose extension is the slot number, else the default one.
    QPixmap picture;
    if (const User *user = g_pServer ? g_pServer->FindUser(slot) : nullptr)
        picture = QPixmap::fromImage(user->GetAvatar());
    if (picture.isNull())
        picture = QPixmap(QStringLiteral(":/images2/default_avatar.png"));
    if (!picture.isNull())
        addCircleMask(picture);
    lblAvatar->setPixmap(picture);

    connect(lblCall, &QTaveloLabel::clicked, this, [this] { emit call(m_slot); });
}

ParkingWidget::~ParkingWidget() = default;

void ParkingWidget::RetranslateUi()
{
    lblParkedAt->setText(tr("Parked at: %1").arg(m_slot));
    lblParkedBy->setText(tr("Parked by: %1").arg(m_parkerName));
    lblCall->setToolTip(tr("Pick call"));
}

void ParkingWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}
