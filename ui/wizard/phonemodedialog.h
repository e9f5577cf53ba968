#pragma once

// Qt
#include <QDialog>
#include <QString>

class QDialogButtonBox;
class PhoneModeWidget;

/// "Phones": the phone mode of the current login while the client runs. OK
/// saves the phone keys into the login's group, sends a changed mobile list
/// to the PBX and has the phone apply the mode at once.
class PhoneModeDialog final : public QDialog
{
    Q_OBJECT

public:
    /// group: the login's settings group (empty: the root of the store).
    PhoneModeDialog(const QString &group, QWidget *parent = nullptr);
    ~PhoneModeDialog() override;

    PhoneModeWidget *phonesWidget() const { return widgetPhones; }

public slots:
    void accept() override;
    /// Fits the dialog to its contents.
    void resizeRequired();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void LoadMobilePhones();

    PhoneModeWidget *widgetPhones = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    const QString m_group;
    /// The PBX's list differs from the directory's copy: OK sends it anyway.
    bool m_pbxListDiffers = false;
};
