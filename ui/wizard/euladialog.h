#pragma once

// Qt
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

/// "License Agreement": the end-user licence agreement (the resource
/// ":/eula_vantory.txt", a Windows-1252 text) with "I accept" and "Decline".
/// exec() returns Accepted only for "I accept"; the dialog writes nothing.
class EULADialog final : public QDialog
{
    Q_OBJECT

public:
    explicit EULADialog(QWidget *parent = nullptr);
    ~EULADialog() override;

    /// The agreement text of a resource or file, decoded as Windows-1252;
    /// empty when it cannot be read.
    static QString ReadAgreement(const QString &path);

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    QLabel *label = nullptr;
    QPlainTextEdit *plainTextEdit = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
