/*
 * Builds the login page from a status line and a wrapped error line, kept in the vertical middle
 * by a stretch above and below. Setters put in the texts and the password.
 */
#include "ui/loginview.h"

#include "core/globals.h"

// Qt
#include <QLabel>
#include <QVBoxLayout>

QString LoginView::Profile;
bool LoginView::m_bChangeEditionAfterLogin = false;

LoginView::LoginView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addStretch();
    layout->addWidget(m_status);
    layout->addWidget(m_error);
    layout->addStretch();
}

LoginView::~LoginView() = default;

void LoginView::ShowErrorMessage(const QString &text, bool updateRequired)
{
    QString shown = text;
    if (updateRequired)
        shown += QLatin1Char('\n') + tr("Your version of %1 is not supported. Press OK to download latest updates.")
                                          .arg(QString::fromLatin1(tavelo::kDisplayName));
    m_error->setText(shown);
    // Visibility follows the text passed in, not the extended one: an empty text hides the label
    // even with updateRequired.
    m_error->setVisible(!text.isEmpty());
}

void LoginView::UpdateConnectionStatus(const QString &text)
{
    m_status->setText(text);
}

void LoginView::UpdatePassword(const QString &password)
{
    m_password = password;
}

QString LoginView::ErrorText() const
{
    // isVisible() also needs the page and its window to be shown, so a set error reads as empty
    // while they are hidden.
    return m_error->isVisible() ? m_error->text() : QString();
}

QString LoginView::StatusText() const
{
    return m_status->text();
}
