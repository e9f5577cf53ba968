/*
 * Builds a small row with a picture, a name and a remove label for one number. The constructor
 * does all the work: it lays out the labels, looks the number up in the session's directory and
 * falls back to the number itself and a default picture. Afterwards only the tooltip changes, when
 * the language does.
 */
#include "ui/contacts/userwidget.h"

#include "core/base/desktophelpers.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

UserWidget::UserWidget(QWidget *parent, const QString &number, bool showRemove)
    : QWidget(parent), m_number(number)
{
    setObjectName(QStringLiteral("UserWidget"));
    resize(272, kHeight);
    setMinimumHeight(kHeight);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("background-color: white; font-size: 12px;"));
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    // The vertical margins and the 36 pixel avatar add up to kHeight: 5 + 36 + 5 = 46. Change them
    // together.
    layout->setContentsMargins(15, 5, 15, 5);
    lblAvatar = new QLabel(this);
    lblAvatar->setObjectName(QStringLiteral("lblAvatar"));
    lblAvatar->setFixedSize(36, 36);
    lblAvatar->setScaledContents(true);
    lblAvatar->setPixmap(QPixmap(QStringLiteral(":/images/user_2_avatar.png")));
    layout->addWidget(lblAvatar);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    // Names and numbers from the PBX: never markup.
    lblName->setTextFormat(Qt::PlainText);
    layout->addWidget(lblName);
    layout->addStretch(1);
    lblRemove = new QTaveloLabel(this);
    lblRemove->setObjectName(QStringLiteral("lblRemove"));
    lblRemove->setAlignment(Qt::AlignCenter);
    lblRemove->setCursor(Qt::PointingHandCursor);
    lblRemove->setPixmap(QPixmap(QStringLiteral(":/images/close.png")));
    layout->addWidget(lblRemove);
    retranslateUi();

    User *user = g_pServer ? g_pServer->FindUser(number) : nullptr;
    QPixmap picture;
    if (user && !user->GetAvatar().isNull())
        picture = QPixmap::fromImage(user->GetAvatar());
    else
        picture = QPixmap(QStringLiteral(":/images2/default_avatar.png"));
    // The default picture can fail to load too, so the mask is applied only to a picture that
    // exists.
    if (!picture.isNull())
        addCircleMask(picture);
    lblAvatar->setPixmap(picture);
    lblName->setText(user ? user->GetName(false) : number);
    lblRemove->setVisible(showRemove);
    // The click only reports the number; removing the chip is left to whoever receives the signal.
    connect(lblRemove, &QTaveloLabel::clicked, this, [this] { emit onRemove(m_number); });
}

UserWidget::~UserWidget() = default;

void UserWidget::retranslateUi()
{
    lblRemove->setToolTip(tr("Remove"));
}

void UserWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
