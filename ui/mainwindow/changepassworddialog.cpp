/*
 * Takes a new password twice and rates it while it is typed. Each change of the first field runs
 * onPasswordChanged, which turns PasswordScore into the meter's value, word and colours and
 * enables or disables OK. A click on OK runs checkPassword, and onOK accepts the dialog only when
 * that passes; GetPassword then returns the same trimmed text that was checked. The scoring and
 * style methods are static and use no state of the dialog.
 */
#include "ui/mainwindow/changepassworddialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

// C++
#include <algorithm>
#include <cmath>

namespace {

// Counts matches that do not overlap; with the single-character patterns used here that is the
// number of matching characters, 0 for an empty text.
int countMatches(const QString &text, const QRegularExpression &pattern)
{
    int count = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// One colour row of the meter's gradient: each channel is base + range x weight.
struct MeterRow {
    int base;
    int range;
    int blue;
};

} // namespace

ChangePasswordDialog::ChangePasswordDialog(const QString &currentPassword, QWidget *parent)
    : QDialog(parent)
    , m_oldPassword(currentPassword)
{
    setObjectName(QStringLiteral("ChangePasswordDialog"));
    setMinimumWidth(415);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_label2->setTextFormat(Qt::PlainText);
    txtNewPassword = new QLineEdit(this);
    txtNewPassword->setObjectName(QStringLiteral("txtNewPassword"));
    txtNewPassword->setEchoMode(QLineEdit::Password);
    m_label3 = new QLabel(this);
    m_label3->setObjectName(QStringLiteral("label_3"));
    txtPassword2 = new QLineEdit(this);
    txtPassword2->setObjectName(QStringLiteral("txtPassword2"));
    txtPassword2->setEchoMode(QLineEdit::Password);
    m_label4 = new QLabel(this);
    m_label4->setObjectName(QStringLiteral("label_4"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setMaximumHeight(18);
    progressBar->setTextVisible(false);
    progressBar->setAlignment(Qt::AlignCenter);
    lblStrength = new QLabel(this);
    lblStrength->setObjectName(QStringLiteral("lblStrength"));
    lblStrength->setAlignment(Qt::AlignCenter);
    lblStrength->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: bold;"));
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_label2);
    layout->addWidget(txtNewPassword);
    layout->addWidget(m_label3);
    layout->addWidget(txtPassword2);
    layout->addWidget(m_label4);
    layout->addWidget(progressBar);
    layout->addWidget(lblStrength);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    setTabOrder(txtNewPassword, txtPassword2);
    setTabOrder(txtPassword2, btnOK);
    retranslateUi();

    connect(btnOK, &QPushButton::clicked, this, &ChangePasswordDialog::onOK);
    connect(txtNewPassword, &QLineEdit::textChanged, this, &ChangePasswordDialog::onPasswordChanged);
    // No signal has fired yet, so the meter, the word and the disabled OK button get their first
    // state from this call.
    onPasswordChanged(txtNewPassword->text());
    adjustSize();
}

ChangePasswordDialog::~ChangePasswordDialog() = default;

void ChangePasswordDialog::retranslateUi()
{
    setWindowTitle(tr("Change password"));
    m_label->setText(tr("This is the first time you are logging in, and you need to change your password. You need to "
                        "create a strong password that includes at least 1 uppercase/lowercase letter, one or more "
                        "digits and at least 1 special character."));
    m_label2->setText(tr("New password (8 characters minimum):"));
    m_label3->setText(tr("Re-type password:"));
    m_label4->setText(tr("Password strength:"));
    btnOK->setText(tr("OK"));
}

void ChangePasswordDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The strength word is translated too and is not set by retranslateUi.
        onPasswordChanged(txtNewPassword->text());
    }
}

QString ChangePasswordDialog::GetPassword() const
{
    return txtNewPassword->text().trimmed();
}

// Gives 10 points for each of the first 5 characters, 10 for each of up to 3 digits and 3 capitals
// and 15 for each of up to 3 special characters, less 20, held within 0 to 100. Passw0rd! gives 10
// x (5 + 1 + 1) + 15 - 20 = 65; one more digit makes it 75.
int ChangePasswordDialog::PasswordScore(const QString &password)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]"));
    // With Unicode properties an accented letter counts as a word character, not as a special one;
    // the underscore is a word character as well.
    static const QRegularExpression nonWord(QStringLiteral("\\W"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression capitals(QStringLiteral("[A-Z]"));
    const int length = std::min(int(password.size()), 5);
    const int digitCount = std::min(countMatches(password, digits), 3);
    const int specialCount = std::min(countMatches(password, nonWord), 3);
    const int capitalCount = std::min(countMatches(password, capitals), 3);
    const int score = std::clamp(10 * (length + digitCount + capitalCount) + 15 * specialCount - 20, 0, 100);
    // Lets the meter move at the first keystrokes: one or two lowercase letters compute to 0 and
    // score 1 or 2 instead. From three characters on the formula gives at least 10.
    return score < 8 ? int(password.size()) : score;
}

// Bounds are tested from the top down, so the first hit is the highest band reached; 30 passes the
// test for 25 and is weak.
QString ChangePasswordDialog::StrengthWord(int score)
{
    if (score >= 90)
        return tr("Very Secure");
    if (score >= 80)
        return tr("Secure");
    if (score >= 70)
        return tr("Very Strong");
    if (score >= 60)
        return tr("Strong");
    if (score >= 50)
        return tr("Average");
    if (score >= 25)
        return tr("Weak");
    return tr("Very Weak");
}

QString ChangePasswordDialog::MeterStyleSheet(int value)
{
    // Weights in single precision: the middle peaks at 50, the low end at 0 and the high end at 100.
    const float v = float(value);
    // For 0 to 100, red's weight, middle + low, is 1 up to 50 and then falls to 0; green's, middle
    // + high, rises to 1 at 50 and stays there. At 75 they are 0.5 and 1, so the first row gives
    // red 205 + 25 = 230 and green 255.
    const float middle = 1.0f - std::fabs(v - 50.0f) / 50.0f;
    const float low = std::max(0.0f, 1.0f - v / 50.0f);
    const float high = std::max(0.0f, v / 50.0f - 1.0f);
    // The three tables run in parallel, one entry per gradient stop; the last closing also ends
    // the gradient and the declaration. Base plus range stays within 255 in each row.
    static const MeterRow rows[] = {{205, 50, 205}, {156, 82, 172}, {0, 211, 40}, {28, 198, 57}, {28, 198, 57}};
    static const char *const openings[] = {"stop:0 rgba(", "stop:0.35 rgba(", "stop:0.36 rgba(", "stop:0.80 rgba(",
                                           "stop:1 rgba("};
    static const char *const closings[] = {", 255),", ", 255),", ", 255), ", ", 255),", ", 255));\n"};
    QString stops;
    for (int i = 0; i < 5; ++i) {
        const MeterRow &row = rows[i];
        const int red = int(std::floor(float(row.base) + float(row.range) * (middle + low)));
        const int green = int(std::floor(float(row.base) + float(row.range) * (middle + high)));
        stops += QLatin1String(openings[i]) + QString::number(red) + QStringLiteral(", ") + QString::number(green) +
                 QStringLiteral(", ") + QString::number(row.blue) + QLatin1String(closings[i]);
    }
    return QStringLiteral("QProgressBar::chunk {\n") +
           QStringLiteral("background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1,") + stops +
           QStringLiteral("}\n\n") +
           QStringLiteral("QProgressBar:horizontal { border: 1px solid gray; border-radius: 3px; background: white; "
                          "padding: 1px }\n\n");
}

void ChangePasswordDialog::onPasswordChanged(const QString &text)
{
    const int score = PasswordScore(text);
    const int value = txtNewPassword->text().isEmpty() ? 0 : score;
    progressBar->setValue(value);
    lblStrength->setText(QStringLiteral("%1 - %2%").arg(StrengthWord(score)).arg(value));
    progressBar->setStyleSheet(MeterStyleSheet(value));
    // Takes at least 8 characters and a score of 70, the lower bound of "Very Strong".
    btnOK->setEnabled(text.size() > 7 && value > 69);
}

// Compares trimmed text, so blanks around either entry do not count as a difference. The empty
// check comes first, as two empty fields would pass the comparison.
bool ChangePasswordDialog::checkPassword()
{
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    const QString password = txtNewPassword->text().trimmed();
    if (password.isEmpty()) {
        MsgBoxInformation(tr("Password cannot be empty."), QMessageBox::Ok, title);
        return false;
    }
    if (txtPassword2->text().trimmed() != password) {
        MsgBoxInformation(tr("Password fields do not match."), QMessageBox::Ok, title);
        return false;
    }
    if (password == m_oldPassword) {
        MsgBoxInformation(tr("Password cannot be the same as old one. Please try again."), QMessageBox::Ok, title);
        return false;
    }
    return true;
}

void ChangePasswordDialog::onOK()
{
    if (checkPassword())
        accept();
}
