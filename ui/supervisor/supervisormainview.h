#pragma once

// Qt
#include <QHash>
#include <QWidget>

class QStackedWidget;
class QTabWidget;

/// The lower part of the supervisor window: builds every supervisor view
/// once, keeps them as pages of a tab widget without a tab bar and shows the
/// page the window's tab labels ask for.
class SupervisorMainView final : public QWidget
{
    Q_OBJECT

public:
    enum TabType { AlertsTab = 0, WallboardTab = 1 };

    explicit SupervisorMainView(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SupervisorMainView() override;

    /// Shows the page of the key; other keys change nothing.
    void setSelectedTab(const QString &key);
    void SetActiveTab(int type);

    QTabWidget *tabWidget() const { return m_tabWidget; }
    /// The page widget of a key ("tabQueues" ... by key; also the three pages never shown).
    QWidget *page(const QString &objectName) const;

    /// Connects the views it built to the engines (start-up calls it once they all exist).
    void ConnectSignals();

public slots:
    void onCurrentChanged(int index);

private:
    QWidget *AddPage(const QString &objectName);

    QStackedWidget *m_stackedWidget = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QHash<QString, QWidget *> m_pages;
};

extern SupervisorMainView *g_pSupervisorMainView;
