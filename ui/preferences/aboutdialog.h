#pragma once

// Qt
#include <QDialog>

class QTextEdit;

/// The About box: the program's name, version, working role and copyright,
/// and a block of application, PBX, login and library facts that the user
/// copies for support requests with one button. Filled once, when built.
class AboutDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    QTextEdit *information() const { return m_text; }

public slots:
    /// Puts the block's plain text on the clipboard and says so.
    void onCopyInfo();

private:
    QTextEdit *m_text = nullptr;
};
