#pragma once

// Qt
#include <QString>
#include <QThread>

/// Hands one link to the desktop's default application ("xdg-open <link>")
/// and waits for it to return. Deletes itself when it has finished.
class OpenLinkThread final : public QThread
{
    Q_OBJECT

public:
    explicit OpenLinkThread(const QString &link, QObject *parent = nullptr);

    /// The link this thread opens.
    QString link() const { return m_link; }

protected:
    void run() override;

private:
    const QString m_link;
};
