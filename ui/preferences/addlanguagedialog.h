#pragma once

// Qt
#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;

/// Copies a translation file chosen by the user into the languages folder
/// under the name of a known language ("<code>.lang"). The copy goes to a
/// temporary name first and replaces an existing file only once complete.
class AddLanguageDialog final : public QDialog
{
    Q_OBJECT

public:
    /// `lines`: the languages table ("<code> <name>").
    AddLanguageDialog(const QStringList &lines, QWidget *parent = nullptr);
    ~AddLanguageDialog() override;

    QListWidget *languages() const { return m_list; }
    /// Asks for the translation file; tests replace it (empty: cancelled).
    std::function<QString(QWidget *parent)> chooseFile;

public slots:
    void OnOK();

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    QListWidget *m_list = nullptr;
    class QLabel *m_label = nullptr;
    class QPushButton *m_ok = nullptr;
    class QPushButton *m_cancel = nullptr;
};
