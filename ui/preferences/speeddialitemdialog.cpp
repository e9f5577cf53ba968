/*
 * Edits one entry of the profile's speed-dial list, stored as strings of code, separator and
 * number. The constructor reads the whole list and works out which codes are free; accept checks
 * the input against those codes, changes its copy of the list and writes it back in one go. A code
 * of -1 marks a new entry, and any other value names the entry to replace.
 */
#include "ui/preferences/speeddialitemdialog.h"

#include "core/base/settings.h"
#include "core/base/msgbox.h"
#include "ui/preferences/preferencecontrols.h"

// Qt
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

const QString SpeedDialItemDialog::kSeparator = QStringLiteral("&&&");

SpeedDialItemDialog::SpeedDialItemDialog(QWidget *parent, int code, const QString &number)
    : QDialog(parent)
    , m_nCode(code)
{
    setObjectName(QStringLiteral("SpeedDialItemDialog"));
    setWindowTitle(tr("Speed dial"));
    resize(400, 115);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_code = new QComboBox(this);
    m_code->setObjectName(QStringLiteral("cboId"));
    m_code->setEditable(true);
    m_code->setMinimumContentsLength(2);
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(QStringLiteral("txtPhone"));
    grid->addWidget(preferences::NewLabel(this, "label", tr("Code:")), 0, 0);
    grid->addWidget(m_code, 0, 1);
    grid->addWidget(preferences::NewLabel(this, "label_2", tr("Phone number:")), 1, 0);
    grid->addWidget(m_phone, 1, 1);
    layout->addLayout(grid);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SpeedDialItemDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SpeedDialItemDialog::reject);

    if (m_nCode != -1)
        m_phone->setText(number);
    // This copy is what accept later writes back as a whole, so the list should not be changed
    // elsewhere while the dialog is open.
    m_SpeedDials = GetProfileSettingsValue(QStringLiteral("speed_dial_list"), QStringList()).toStringList();
    QStringList used;
    for (const QString &entry : qAsConst(m_SpeedDials)) {
        const QString entryCode = CodeOf(entry);
        // The entry being edited frees its own code.
        if (m_nCode != -1 && entryCode.toInt(nullptr, 10) == m_nCode)
            continue;
        used << entryCode;
    }
    // With codes 1, 2 and 5 stored and 5 being edited, only 1 and 2 count as used, so the free
    // codes are 3, 4, 5 and on to 99.
    for (int i = 1; i <= 99; ++i) {
        const QString free = QString::number(i);
        if (!used.contains(free))
            m_FreeCodes << free;
    }
    m_code->setValidator(new QIntValidator(1, 99, m_code));
    m_code->addItems(m_FreeCodes);
    m_code->setCompleter(new QCompleter(m_FreeCodes, m_code));
    // A new entry starts on the lowest free code. An edited one starts on its own: in the example
    // with 1, 2 and 5 stored, code 5 is at index 2. A code that is not offered falls back to index
    // 0.
    const int current =
        m_nCode == -1 ? 0 : m_code->findText(QString::number(m_nCode), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_code->setCurrentIndex(current < 0 ? 0 : current);
}

SpeedDialItemDialog::~SpeedDialItemDialog() = default;

// Empty parts are kept so that an entry with nothing before the separator gives an empty code and
// not its number. Text without a separator is returned whole.
QString SpeedDialItemDialog::CodeOf(const QString &entry)
{
    return entry.split(kSeparator, Qt::KeepEmptyParts).value(0).trimmed();
}

// Every failed check returns before the list is changed and leaves the dialog open. The box is
// editable, so the typed code is checked against the free ones again. QDialog::accept comes last,
// so Accepted means that the list has been written.
void SpeedDialItemDialog::accept()
{
    const QString number = m_phone->text().trimmed();
    if (number.isEmpty()) {
        MsgBoxInformation(tr("Please enter phone number."), QMessageBox::Ok, preferences::DisplayName());
        m_phone->setFocus();
        return;
    }
    const QString code = m_code->currentText().trimmed();
    if (code.isEmpty()) {
        MsgBoxInformation(tr("Please enter speed dial code."), QMessageBox::Ok, preferences::DisplayName());
        m_code->setFocus();
        return;
    }
    if (!m_FreeCodes.contains(code)) {
        MsgBoxInformation(tr("Speed dial code %1 is already used.").arg(code), QMessageBox::Ok,
                          preferences::DisplayName());
        m_code->setFocus();
        return;
    }
    if (m_nCode != -1) {
        // The edited entry goes, to come back at the end of the list.
        const QString oldCode = QString::number(m_nCode);
        // Only the first match goes, and an entry without a separator is passed over. Editing 2
        // into 3 turns "2&&&555", "5&&&777" into "5&&&777", "3&&&555".
        for (int i = 0; i < m_SpeedDials.size(); ++i) {
            if (CodeOf(m_SpeedDials.at(i)) == oldCode && m_SpeedDials.at(i).contains(kSeparator)) {
                m_SpeedDials.removeAt(i);
                break;
            }
        }
    }
    m_SpeedDials.append(code + kSeparator + number);
    SetProfileSettingsValue(QStringLiteral("speed_dial_list"), m_SpeedDials);
    QDialog::accept();
}
