#pragma once

// Qt
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class PhoneModeWidget;

/// "Login options" of the single-account login, before login: the global
/// login server and SIP proxy, and the phone mode kept at the root of the
/// settings store.
class LoginConfigurationDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit LoginConfigurationDialog(QWidget *parent = nullptr);
    ~LoginConfigurationDialog() override;

public slots:
    /// Stores the fields and the phone keys (without the editor's checks).
    void accept() override;
    /// Fits the dialog to its contents.
    void resizeRequired();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    QTabWidget *tabWidget = nullptr;
    PhoneModeWidget *widgetPhones = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label = nullptr;
    QLineEdit *txtServer = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *txtSIPProxy = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
