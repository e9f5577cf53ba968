/*
 * Wraps the engine's download item behind the WebDownload interface. Calls are handed straight to
 * the item, its states are translated to the interface's own, and its finished signal is passed
 * on.
 */
#include "ui/common/webenginedownload.h"

// Qt
#include <QWebEngineDownloadItem>

// The item is also the QObject parent, so the wrapper is deleted with it and m_item stays valid
// for the wrapper's life.
WebEngineDownload::WebEngineDownload(QWebEngineDownloadItem *item)
    : WebDownload(item)
    , m_item(item)
{
    connect(item, &QWebEngineDownloadItem::finished, this, &WebDownload::finished);
}

QString WebEngineDownload::Directory() const
{
    return m_item->downloadDirectory();
}

QString WebEngineDownload::FileName() const
{
    return m_item->downloadFileName();
}

void WebEngineDownload::SetTarget(const QString &directory, const QString &fileName)
{
    // The engine takes a new folder or name only until the download is accepted, so this comes
    // before Accept().
    m_item->setDownloadDirectory(directory);
    m_item->setDownloadFileName(fileName);
}

void WebEngineDownload::Accept()
{
    m_item->accept();
}

void WebEngineDownload::Cancel()
{
    m_item->cancel();
}

WebDownload::State WebEngineDownload::GetState() const
{
    switch (m_item->state()) {
    case QWebEngineDownloadItem::DownloadRequested:
        return State::Requested;
    case QWebEngineDownloadItem::DownloadInProgress:
        return State::InProgress;
    case QWebEngineDownloadItem::DownloadCompleted:
        return State::Completed;
    case QWebEngineDownloadItem::DownloadCancelled:
        return State::Cancelled;
    case QWebEngineDownloadItem::DownloadInterrupted:
        return State::Interrupted;
    }
    // A state outside the five listed counts as interrupted, not as a success.
    return State::Interrupted;
}

QString WebEngineDownload::InterruptReason() const
{
    return m_item->interruptReasonString();
}
