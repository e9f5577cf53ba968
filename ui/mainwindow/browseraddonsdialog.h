#pragma once

// Qt
#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;

/// Lets the user pick a browser and opens the store page of its click-to-dial
/// extension (the links the main window downloaded last).
class BrowserAddonsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit BrowserAddonsDialog(QWidget *parent = nullptr);
    ~BrowserAddonsDialog() override;

    QComboBox *cboBrowser = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    /// Opens the chosen browser's store page (when it is a web link) and closes.
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    QLabel *m_label2 = nullptr;
    QLabel *m_label = nullptr;
};
