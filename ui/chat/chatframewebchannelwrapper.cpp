/*
 * Passes each call from the conversation page on to the chat frame with its argument unchanged.
 * Every call dereferences the frame, which is not owned here, so the frame has to outlive this
 * object.
 */
#include "ui/chat/chatframewebchannelwrapper.h"

#include "ui/chat/chatframe.h"

ChatFrameWebChannelWrapper::ChatFrameWebChannelWrapper(ChatFrame *frame)
    : m_frame(frame)
{
}

ChatFrameWebChannelWrapper::~ChatFrameWebChannelWrapper() = default;

void ChatFrameWebChannelWrapper::FileTransferAccept(QString sid)
{
    m_frame->FileTransferAccept(sid);
}

void ChatFrameWebChannelWrapper::FileTransferReject(QString sid)
{
    m_frame->FileTransferReject(sid);
}

void ChatFrameWebChannelWrapper::OpenFile(QString sid)
{
    m_frame->OpenFile(sid);
}

void ChatFrameWebChannelWrapper::OpenDownloadFolder(QString sid)
{
    m_frame->OpenDownloadFolder(sid);
}

void ChatFrameWebChannelWrapper::OpenMailLink(QString link)
{
    m_frame->OpenMailLink(link);
}
