#pragma once

// Qt
#include <QDialog>
#include <QFont>

// std
#include <functional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

/// The supervisor's Preferences: service level, slide show, console font,
/// start at login, blink and alert options, which queue statistics, queues
/// and agents the views show, and the statistics' alert thresholds. Saves
/// only on OK.
class SettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SettingsDialog() override;

    /// Set when the user changed the font; the supervisor window reads it after OK.
    bool fontChanged = false;
    QFont font() const { return m_font; }

    /// Refreshes the queue views after OK while logged in (the window
    /// container's QueuesView::updateQueues and QueueCallsView::updateCalls).
    static std::function<void()> RefreshQueueViews;
    /// Whether the user is logged in (the main window's IsLoggedIn); tests replace it.
    static std::function<bool()> IsLoggedIn;
    /// The standard font and colour choosers; tests replace them.
    static std::function<QFont(const QFont &, bool *, QWidget *)> ChooseFont;
    static std::function<QColor(const QColor &, QWidget *, const QString &)> ChooseColor;

    // Controls reached by tests.
    QTabWidget *PageControl = nullptr;
    QComboBox *cboServiceLevel = nullptr;
    QSpinBox *spinSlideTimeout = nullptr;
    QLabel *lblCurrentFont = nullptr;
    QPushButton *btnFont = nullptr;
    QPushButton *btnDefaultFont = nullptr;
    QCheckBox *chkAutoDisplay = nullptr;
    QCheckBox *chkFlashAgent = nullptr;
    QSpinBox *txtFlashAgent = nullptr;
    QCheckBox *chkFlashAgentTalking = nullptr;
    QSpinBox *txtFlashAgentTalking = nullptr;
    QCheckBox *chkAgentsNotReadyAlert = nullptr;
    QSpinBox *txtAgentsNotReadyAlert = nullptr;
    QCheckBox *chkSLAlert = nullptr;
    QDoubleSpinBox *txtSLAlert = nullptr;
    QCheckBox *chkAlertOnNewMessage = nullptr;
    QCheckBox *chkAlertOnNewAssistanceRequest = nullptr;
    QCheckBox *chkSystemBeep = nullptr;
    QCheckBox *chkBringAppToFront = nullptr;
    QTabWidget *tabOverviewWallbord = nullptr;
    QCheckBox *chkShowAllQueueCalls = nullptr;
    QListWidget *listOverviewFields = nullptr;
    QPushButton *btnSelectAllOverviewFields = nullptr;
    QPushButton *btnClearAllOverviewFields = nullptr;
    QCheckBox *chkAllOverviewFields = nullptr;
    QGroupBox *groupBoxOverviewQueues = nullptr;
    QListWidget *listQueues = nullptr;
    QPushButton *btnSelectAllQueues = nullptr;
    QPushButton *btnClearAllQueues = nullptr;
    QCheckBox *chkAllQueues = nullptr;
    QGroupBox *groupBoxWBQueues = nullptr;
    QListWidget *listWBQueues = nullptr;
    QPushButton *btnSelectAllWBQueues = nullptr;
    QPushButton *btnClearAllWBQueues = nullptr;
    QCheckBox *chkAllWBQueues = nullptr;
    QListWidget *listWBFields = nullptr;
    QPushButton *btnSelectAllWBFields = nullptr;
    QPushButton *btnClearAllWBFields = nullptr;
    QCheckBox *chkAllWBFields = nullptr;
    QGroupBox *groupBoxAgents = nullptr;
    QTreeWidget *listAgents = nullptr;
    QPushButton *btnSelectAllAgents = nullptr;
    QPushButton *btnClearAllAgents = nullptr;
    QGroupBox *groupBoxExtensions = nullptr;
    QTreeWidget *listExtensions = nullptr;
    QPushButton *btnSelectAllExtensions = nullptr;
    QPushButton *btnClearAllExtensions = nullptr;
    QCheckBox *chkAllAgents = nullptr;
    QTreeWidget *treeThreshold = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void accept() override;
    void OnSelectAllClick();
    void OnClearAllClick();
    void OnShowAllClick();
    void OnAlertClicked(bool checked);
    void onFontClicked();
    void thresholdItemDoubleClicked(QTreeWidgetItem *item, int column);
    void thresholdItemChanged(QTreeWidgetItem *item, int column);
    void UpdateCurrentFont();

private:
    void BuildForm();
    void Fill();
    void SetThresholdCell(QTreeWidgetItem *item, int value);
    /// Checks or unchecks every item of the list the Select All / Clear All button belongs to.
    void CheckAll(const QObject *button, bool checked);

    QFont m_font;
    bool m_loggedIn = false;
};
