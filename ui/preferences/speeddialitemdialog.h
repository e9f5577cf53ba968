#pragma once

// Qt
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;

/// One speed dial: a code from 1 to 99 that is not taken yet and the phone
/// number it stands for. OK checks both and writes the login profile's
/// "speed_dial_list" at once (an edited entry is removed and appended again);
/// the dialog closes as Accepted only then.
class SpeedDialItemDialog final : public QDialog
{
    Q_OBJECT

public:
    /// `code` -1 and an empty number for a new entry; an entry's code and number to edit it.
    SpeedDialItemDialog(QWidget *parent, int code, const QString &number);
    ~SpeedDialItemDialog() override;

    /// Validates, stores and closes, or says what is missing and stays open.
    void accept() override;

    /// The codes that may be chosen: 1 to 99 without those of the list (the
    /// entry being edited frees its own).
    QStringList FreeCodes() const { return m_FreeCodes; }
    QComboBox *codes() const { return m_code; }
    QLineEdit *phone() const { return m_phone; }

    /// Separates an entry's code from its number.
    static const QString kSeparator;
    /// The code of an entry ("5&&&5551234" gives "5"), trimmed.
    static QString CodeOf(const QString &entry);

private:
    QStringList m_SpeedDials;
    int m_nCode = -1;
    QStringList m_FreeCodes;
    QComboBox *m_code = nullptr;
    QLineEdit *m_phone = nullptr;
};
