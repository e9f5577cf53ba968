#pragma once

// Qt
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QString>

class QLabel;
class QTaveloLabel;
class QTreeWidget;
class QWidget;

/// The card of one directory user: picture, name, extension, e-mail,
/// departments, chat status and the devices logged in to the PBX. The own
/// card also lets the user change or reset the picture and edit the personal
/// message; another person's card only shows.
class PersonalInfoDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit PersonalInfoDialog(QWidget *parent = nullptr);
    ~PersonalInfoDialog() override;

    /// Fills the card; for the own card the caller passes an empty picture and
    /// empty texts, which the card replaces with the own user's data.
    void SetContactInfo(bool own, QPixmap picture, QString name, QString extension, QString email,
                        QString departments, QString message);

    /// The card's picture, unmasked.
    const QImage &picture() const { return m_picture; }

    QTaveloLabel *lblAvatar = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblNumber = nullptr;
    QLabel *lblEmail = nullptr;
    QLabel *lblDepartment = nullptr;
    QTaveloLabel *label = nullptr;
    QTaveloLabel *txtPersonalMessage = nullptr;
    QTreeWidget *treeDevices = nullptr;
    QWidget *widgetDeviceMsg = nullptr;

public slots:
    void OnEmailClicked(const QString &link);
    void OnAvatarClicked();
    void onResetAvatar();
    void onSetDefaultPicture();
    void onPersonalMsgLblClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    void ShowPicture();
    void FillDevices(const QString &extension);

    QImage m_picture;
    bool m_own = false;
    bool m_other = false;
    QLabel *m_emailTitle = nullptr;
    QLabel *m_departmentTitle = nullptr;
    QLabel *m_devicesTitle = nullptr;
    QLabel *m_noDevices = nullptr;
};
