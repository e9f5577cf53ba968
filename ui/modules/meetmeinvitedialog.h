#pragma once

// Qt
#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

/// Asks for one number or extension to invite into a conference. It keeps
/// what was typed until it is destroyed, so a dialog that is run again shows
/// the number typed the time before. OK accepts only with a number.
class MeetmeInviteDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit MeetmeInviteDialog(QWidget *parent = nullptr);
    ~MeetmeInviteDialog() override;

    /// The number as typed; whether it is no directory extension; the
    /// directory user's name, else the typed name, else the number.
    void GetInputFields(QString &number, QString &name, bool &external) const;

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    QLabel *label_2 = nullptr;
    QLabel *label = nullptr;
    QLineEdit *txtNumber = nullptr;
    QLabel *lblName = nullptr;
    QLineEdit *txtName = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
