#pragma once

#include "ui/common/webdownload.h"

class QWebEngineDownloadItem;

/// A download of the web engine as the windows see it; it belongs to the
/// engine's item and goes with it.
class WebEngineDownload final : public WebDownload
{
public:
    explicit WebEngineDownload(QWebEngineDownloadItem *item);

    QString Directory() const override;
    QString FileName() const override;
    void SetTarget(const QString &directory, const QString &fileName) override;
    void Accept() override;
    void Cancel() override;
    State GetState() const override;
    QString InterruptReason() const override;

private:
    QWebEngineDownloadItem *m_item;
};
