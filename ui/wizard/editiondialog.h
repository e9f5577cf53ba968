#pragma once

// Qt
#include <QDialog>

class QComboBox;

/// Lets the user choose one of the roles the PBX grants the account; the
/// choice takes effect after a restart of the application.
class EditionDialog final : public QDialog
{
    Q_OBJECT

public:
    EditionDialog(bool firstRun, QWidget *parent = nullptr);
    ~EditionDialog() override;

    QComboBox *editionSelector() const { return m_editions; }

public slots:
    /// Stores the chosen role in "edition" and offers the restart; refused in
    /// shared-configuration mode.
    void OnOK();

private:
    bool m_firstRun;
    QComboBox *m_editions = nullptr;
};
