/*
 * Builds the waiting box and decides when it may close. Close requests end in closeEvent(), which
 * weighs m_allowClose against m_closing; Close() and OnCancel() set m_closing first, so they get
 * through where the title bar may not.
 */
#include "ui/common/waitdialog.h"

#include "core/base/globals.h"

// Qt
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

WaitDialog::WaitDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WaitDialog"));
    resize(308, 80);
    setStyleSheet(QStringLiteral("QDialog\n{\nbackground-color: white;\n}\n\nQPushButton {\n\tborder: none;\n"
                                 "\tborder-radius: 15px;\n\tbackground-color: #1588C9;\n\tcolor: white;\n"
                                 "\tfont-size: 13px;\n}\n"));

    auto *layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    label->setText(tr("Sending fax, please wait..."));
    layout->addWidget(label);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    BtnCancel = new QPushButton(tr("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setMinimumSize(80, 30);
    BtnCancel->setMaximumHeight(30);
    buttonRow->addWidget(BtnCancel);
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(buttonRow);

    connect(BtnCancel, &QPushButton::clicked, this, &WaitDialog::OnCancel);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromLatin1(tavelo::kDisplayName));
    // The dialog filters its own events, so eventFilter() sees Escape before QDialog would reject
    // on it.
    installEventFilter(this);
}

WaitDialog::~WaitDialog() = default;

void WaitDialog::SetText(const QString &text)
{
    label->setText(text);
}

void WaitDialog::ShowCancelButton(bool show)
{
    BtnCancel->setVisible(show);
}

void WaitDialog::Reset()
{
    // Closing is allowed again here, so AllowClose(false) has to follow Reset(), not precede it.
    // Without the reset, m_closing would stay set from the last closing and let the user close the
    // box.
    m_canceled = false;
    m_allowClose = true;
    m_closing = false;
}

void WaitDialog::Close()
{
    m_closing = true;
    close();
}

void WaitDialog::OnCancel()
{
    // Set before the signal, so a directly connected slot already reads IsCanceled() as true.
    m_canceled = true;
    emit canceled();
    m_closing = true;
    close();
}

bool WaitDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        return true;
    return QDialog::eventFilter(watched, event);
}

void WaitDialog::closeEvent(QCloseEvent *event)
{
    // After AllowClose(false), a title-bar close finds both flags false and is ignored; Close()
    // sets m_closing and passes.
    if (!m_allowClose && !m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    // A refused close must not be announced as closed.
    if (event->isAccepted())
        emit closed();
}
