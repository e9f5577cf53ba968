#pragma once

#include "ui/supervisor/pendingpagescripts.h"

// Qt
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class Agent;
class QLabel;
class QPushButton;
class WebView;

/// The supervisor's live agents table: an embedded page
/// ("qrc:/web/supervisor/agents.html") with one row per agent the supervisor
/// may see, written through script calls. Keeps no agent data, only the ids
/// it has put into the page.
class AgentsView final : public QWidget
{
    Q_OBJECT

public:
    explicit AgentsView(QWidget *parent = nullptr);
    ~AgentsView() override;

    /// Rebuilds the whole table from the call-centre model.
    void updateAgents();
    /// Inserts the agent's row when it is to be shown; refreshCount updates the count label.
    void addAgentToWebView(Agent *agent, bool refreshCount);
    void removeAgentFromWebView(Agent *agent);
    void updateAgentStatus(Agent *agent);
    void updateAgentName(Agent *agent);
    /// Rewrites the four call cells, then the status.
    void updateAgentCall(Agent *agent);
    void setFont(const QFont &font);
    void setNotReadyBlinkTime(int seconds);
    /// Runs a script that sets one of the page's options (before the page
    /// has loaded, the latest call of each function is kept for it).
    void evaluateJavaScript(const QString &script);
    void updateAgentCountLabel();

    /// The state cell's text, style class and timestamp.
    static void getAgentStatusTextAndCSS(Agent *agent, QString &text, QString &css, unsigned int &timestamp);
    /// The call cells: unique id, direction, kind and information.
    static void getAgentCallInfo(Agent *agent, QString &uid, QString &direction, QString &kind, QString &info);
    /// The thirteen-field row record of InsertAgent (fields encoded, see pagescript::RecordField).
    static QString AgentRecord(Agent *agent);

    /// Connects the view to the call-centre core and the PBX session.
    void ConnectSignals();

    WebView *webView() const { return m_webView; }
    QLabel *countLabel() const { return lblAgents; }
    QSet<QString> shownAgents() const { return m_shown; }
    /// How many scripts wait for the page's first load.
    int pendingScripts() const { return m_pending.size(); }

public slots:
    void initialQueuesLayoutCompleted(bool ok);
    /// An agent logged in or was created: its row, and the count.
    void onAgentShown(Agent *agent);
    void onSearch();

signals:
    /// Every script sent to the page, in order. No window listens: it is a trace
    /// of what the page was told, read by the tests.
    void scriptIssued(const QString &script);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void RetranslateUi();
    /// Hands the script to the page once it has loaded; false (nothing run) before.
    bool Issue(const QString &script);

    WebView *m_webView = nullptr;
    /// Scripts wait for the page's first load (a script before it finds no
    /// functions); until then the page's latest state is kept, not every update.
    bool m_loaded = false;
    PendingPageScripts m_pending;
    QWidget *widget = nullptr;
    QLabel *label = nullptr;
    QLabel *lblAgents = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnClose = nullptr;
    QSet<QString> m_shown;
};

extern AgentsView *g_pAgentsView;
