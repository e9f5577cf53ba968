/*
 * Asks the settings whether a message may still appear, shows it in a modal box if so, and stores
 * the user's choice for the next time. The static Show drives it all: a nonzero stored value ends
 * the call before a box is built. Otherwise the constructor lays out the widgets with default
 * content, and Show fills in the texts and icon, fixes the size, runs the box and writes the check
 * box state under the key it read.
 */
#include "ui/common/noshowmessagebox.h"

#include "core/base/settings.h"

// Qt
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The widest the message label is made before its text wraps.
constexpr int kMaxMessageWidth = 350;

} // namespace

NoShowMessageBox::NoShowMessageBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NoShowMessageBox"));
    resize(393, 186);

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    lblIcon = new QLabel(this);
    lblIcon->setObjectName(QStringLiteral("lblIcon"));
    lblIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblIcon->setStyleSheet(QStringLiteral("padding-right: 5px;"));
    lblIcon->setPixmap(QPixmap(QStringLiteral(":/images2/alert16_new.png")));
    grid->addWidget(lblIcon, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(lblMessage, 0, 1);
    layout->addLayout(grid);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    checkBox = new QCheckBox(tr("Don't show this message again"), this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    layout->addWidget(checkBox);

    buttonRow = new QHBoxLayout;
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    buttonRow->addWidget(btnOK);
    // This spacer has to stay the last item of the row, because Show takes the last item out by
    // position to move the button to the right.
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(buttonRow);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

NoShowMessageBox::~NoShowMessageBox() = default;

QString NoShowMessageBox::SettingsKey(const QString &id)
{
    return QStringLiteral("donotshowmessage_") + id;
}

bool NoShowMessageBox::Show(const QString &message, const QString &id, const QString &title, int icon,
                            const QString &checkBoxText)
{
    const QString key = SettingsKey(id);
    if (GetSettingsValue(key, 0).toInt() != 0)
        return false;

    NoShowMessageBox box;
    box.setWindowTitle(title);
    box.lblMessage->setText(QStringLiteral("<b>") + message + QStringLiteral("</b>"));
    if (!checkBoxText.isEmpty())
        box.checkBox->setText(checkBoxText);

    // SP_CustomBase serves as the mark for no standard icon: an unlisted icon value leaves it
    // unchanged, and the picture set by the constructor stays.
    QStyle::StandardPixmap standard = QStyle::SP_CustomBase;
    switch (icon) {
    case Information: standard = QStyle::SP_MessageBoxInformation; break;
    case Warning: standard = QStyle::SP_MessageBoxWarning; break;
    case Critical: standard = QStyle::SP_MessageBoxCritical; break;
    case Question: standard = QStyle::SP_MessageBoxQuestion; break;
    default: break;
    }
    if (standard != QStyle::SP_CustomBase) {
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        box.lblIcon->setPixmap(box.style()->standardIcon(standard, nullptr, &box).pixmap(size, size));
    }

    // Short texts get just their own width and long ones stop at the limit: 200 pixels stay 200,
    // while 900 become 350 and the label wraps.
    const int textWidth = box.lblMessage->fontMetrics().horizontalAdvance(message);
    box.lblMessage->setMinimumWidth(qMin(textWidth, kMaxMessageWidth));
    // The OK button goes to the right end of its row.
    if (QLayoutItem *trailing = box.buttonRow->takeAt(box.buttonRow->count() - 1))
        delete trailing;
    // The size is fixed only after texts, icon and button row are final, since the layout computes
    // it from them.
    box.adjustSize();
    box.setFixedSize(box.size());

    // Blocks until the box closes. The result is not looked at, so a ticked check box counts even
    // when the box is dismissed without OK.
    box.exec();
    // Stored as 1/0: the settings file keeps no types and the key is read as a number.
    SetSettingsValue(key, box.checkBox->isChecked() ? 1 : 0);
    return true;
}
