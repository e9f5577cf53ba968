#pragma once

// Qt
#include <QObject>
#include <QString>

class ChatFrame;

/// The object a conversation page reaches as "ChatFrame": the buttons of its
/// file-transfer cards, each forwarded to the frame.
class ChatFrameWebChannelWrapper final : public QObject
{
    Q_OBJECT

public:
    explicit ChatFrameWebChannelWrapper(ChatFrame *frame);
    ~ChatFrameWebChannelWrapper() override;

public slots:
    void FileTransferAccept(QString sid);
    void FileTransferReject(QString sid);
    void OpenFile(QString sid);
    void OpenDownloadFolder(QString sid);
    /// A "mailto:" link clicked in the page.
    void OpenMailLink(QString link);

private:
    ChatFrame *m_frame;
};
