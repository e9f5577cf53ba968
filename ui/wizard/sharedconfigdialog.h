#pragma once

// Qt
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class QTaveloLabel;

/// "Shared Configuration": edits the machine-wide account, role and phone
/// mode that every user of the computer gets (SharedConfig). It collects and
/// checks the values and has SharedConfig save or remove them; writing the
/// file needs the administrator, whom the system asks.
class SharedConfigDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SharedConfigDialog(QWidget *parent = nullptr);
    ~SharedConfigDialog() override;

public slots:
    /// "Save": checks the values, then saves or removes the configuration.
    void onOK();
    void onEditionChanged(int index);
    void onDeskphoneToggled(bool checked);
    void onEnable(bool checked);
    void UpdateControls();
    void onShowPassword();

protected:
    void changeEvent(QEvent *event) override;

private:
    void SetupUi();
    void RetranslateUi();
    void Fill();
    /// Shows the information box, puts the focus into the field and returns false.
    bool Refuse(const QString &text, QWidget *field);

    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QCheckBox *chkEnable = nullptr;
    QLabel *label_5 = nullptr;
    QLabel *label_10 = nullptr;
    QWidget *widgetFields = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *txtEmail = nullptr;
    QLabel *label_4 = nullptr;
    QLineEdit *txtPassword = nullptr;
    QTaveloLabel *lblShowPassword = nullptr;
    QLabel *label_6 = nullptr;
    QLineEdit *txtServer = nullptr;
    QLabel *label_7 = nullptr;
    QLineEdit *txtProxy = nullptr;
    QLabel *label_8 = nullptr;
    QComboBox *cboEdition = nullptr;
    QLabel *label_9 = nullptr;
    QWidget *gbPhones = nullptr;
    QCheckBox *chkSoftphone = nullptr;
    QCheckBox *chkDeskphone = nullptr;
    QCheckBox *chkPolycom = nullptr;
    QLabel *lblPolycomIP = nullptr;
    QLineEdit *txtPolycom = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnOK = nullptr;
};
