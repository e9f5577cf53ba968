#pragma once

// Qt
#include <QDialog>
#include <QUrl>

class QPushButton;

/// Asks the user to give Tavelo access to the Google contacts: its button
/// opens Google's consent page in the browser and leaves the dialog open.
class GooglePermissionsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit GooglePermissionsDialog(const QUrl &url, QWidget *parent = nullptr);

public slots:
    void onContinueViaBrowserClicked();

private:
    QUrl url;
};
