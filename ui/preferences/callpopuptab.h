#pragma once

// Qt
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTaveloLabel;

/// The Modules page's call pop-up tab: for "Call started", "Call answered"
/// and "Call finished", a web address (opened in the browser, or fetched in
/// the background in silent mode) or a program with its arguments, each
/// switched on for inbound and outbound calls. The program-or-address switch
/// is stored at once; the rest on OK, only when opened while logged in.
class CallPopupTab final : public QWidget
{
    Q_OBJECT

public:
    explicit CallPopupTab(QWidget *parent = nullptr);
    ~CallPopupTab() override;

    /// Writes the call pop-up keys.
    void Save();
    /// Asks for a program; tests replace it (empty: cancelled).
    std::function<QString(QWidget *parent)> chooseProgram;

public slots:
    void updateCallPopupPageInterface(bool applicationMode);
    void onCallPopupInfoClicked();
    void FindAppExePath();

private:
    /// One event's controls.
    struct Event {
        const char *key;        // "started", "answered", "finished"
        const char *inboundKey; // the inbound flag's key
        QLineEdit *url = nullptr;
        QCheckBox *silent = nullptr;
        QLineEdit *program = nullptr;
        QCheckBox *inbound = nullptr;
        QLineEdit *arguments = nullptr;
        QCheckBox *outbound = nullptr;
    };

    QLabel *m_note = nullptr;
    QWidget *m_controls = nullptr;
    QCheckBox *m_useProgram = nullptr;
    QTaveloLabel *m_info = nullptr;
    Event m_events[3];
};
