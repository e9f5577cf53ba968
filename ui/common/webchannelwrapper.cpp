/*
 * Relays calls from the page's script to the chat window and writes the script's debug text to
 * Qt's debug output.
 */
#include "ui/common/webchannelwrapper.h"

#include "ui/chat/chatwindow.h"

// Qt
#include <QDebug>

// The window isn't owned and must outlive the wrapper's calls.
WebChannelWrapper::WebChannelWrapper(ChatWindow *window)
    : m_window(window)
{
}

WebChannelWrapper::~WebChannelWrapper() = default;

void WebChannelWrapper::StartChat(QString ext, bool isMUC)
{
    m_window->StartChat(ext, isMUC);
}

void WebChannelWrapper::CloseChat(QString ext, bool isMUC)
{
    m_window->CloseChat(ext, isMUC);
}

void WebChannelWrapper::Navigate(QString ext, bool isMUC)
{
    m_window->Navigate(ext, isMUC);
}

void WebChannelWrapper::Debug(QString string)
{
    qDebug().noquote() << string;
}
