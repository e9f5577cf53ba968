#pragma once

// Qt
#include <QObject>
#include <QString>

class ChatWindow;

/// The object the chat side panel reaches as "SidePanel": its clicks and
/// keys, forwarded to the chat window.
class WebChannelWrapper final : public QObject
{
    Q_OBJECT

public:
    explicit WebChannelWrapper(ChatWindow *window);
    ~WebChannelWrapper() override;

public slots:
    void StartChat(QString ext, bool isMUC);
    void CloseChat(QString ext, bool isMUC);
    void Navigate(QString ext, bool isMUC);
    void Debug(QString string);

private:
    ChatWindow *m_window;
};
