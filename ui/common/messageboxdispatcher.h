#pragma once

// Qt
#include <QObject>
#include <QString>

/// Shows non-modal information boxes that delete themselves when
/// dismissed. One instance serves the process through g_pMessageBox.
class MessageBoxDispatcher final : public QObject
{
    Q_OBJECT

public:
    explicit MessageBoxDispatcher(QObject *parent = nullptr);
    ~MessageBoxDispatcher() override;

    /// Shows a non-modal information box with the text and returns at once.
    void showInformationMessage(const QString &text);

public slots:
    /// A box was dismissed: schedules it for deletion.
    void finished(int result);
};

extern MessageBoxDispatcher *g_pMessageBox;
