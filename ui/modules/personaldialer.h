#pragma once

#include "ui/common/qtavelodialog.h"
#include "ui/modules/personaldialerfile.h"

// Qt
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimer>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

/// "My Dialer": the user picks a comma-separated file of people to call and
/// the columns that hold the number and the person's name, presses Start,
/// and the client calls the numbers one at a time through the phone's dial
/// entry, each once no call at all is going on and five seconds have passed
/// since the previous dial. The list and the results live in the table
/// "personal_dialer" of the application database; a finished run's results
/// can be saved to a file. A run that was going on at log-out comes back
/// paused at the next log-in. Closing the window only hides it.
class PersonalDialer final : public QTaveloDialog
{
    Q_OBJECT

public:
    enum State { StateIdle = 0, StateActive = 1, StatePaused = 2, StateFinished = 3 };
    /// Values of the table's "status" column.
    enum Status { StatusNotAnswered = 0, StatusAnswered = 1, StatusFailed = 2, StatusHeader = -1 };

    /// The window's fixed width.
    static constexpr int kWidth = 292;
    /// Data lines loaded at most.
    static constexpr int kMaxRows = 1000;
    /// Seconds between two dials.
    static constexpr int kDialGapSeconds = 5;
    /// A file line may hold this many bytes besides its terminator; a longer
    /// one is skipped whole, and the warning names its line number.
    static constexpr int kMaxLineBytes = PersonalDialerFile::kMaxLineBytes;
    /// Line numbers the warning about over-long lines names at most.
    static constexpr int kMaxReportedLines = 10;

    explicit PersonalDialer(QWidget *parent = nullptr);
    ~PersonalDialer() override;

    /// Creates the table in the application database (an existing one stays).
    static void createDatabase();
    /// Whether a field looks like a phone number (digits and dialling characters, three digits in a row).
    static bool IsNumberLike(const QString &field);
    /// A duration as "hh:mm:ss"; the hours do not wrap after a day.
    static QString FormatDuration(qint64 seconds);

    /// The end of any call: its number, 1 answered or 0, its creation (Unix
    /// seconds) and its talk seconds. Records the dialer's call; every end may
    /// let a waiting dial go ahead.
    void CallEnded(const QString &number, int status, unsigned int datetime, unsigned int duration);
    /// A dial failed to start.
    void CallFailed(const QString &number);
    /// Whether the number belongs to the dialer's current call (also in the caller-ID form).
    bool IsPersonalDialerCall(const QString &number) const;
    /// At the end of every log-in: a run left active or paused comes back paused.
    void OnLoginFinished();
    /// First thing at every log-out: the run stops following calls.
    void OnLogout();
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    // The call list.
    /// Reads the file's first data line into the preview and the column
    /// choosers; interactive: after the user chose the file (messages, header question).
    void updateFirstLinePreview(bool interactive);
    void updateLinePreviewStylesheet(bool enabled);
    /// Loads the file into the table; false when nothing was loaded.
    bool populateDatabase();
    /// Fills the numbers still to call and the two counts from the table.
    void populateList();

    int state() const { return m_state; }
    int completedCount() const { return m_completed; }
    int totalCount() const { return m_total; }
    QStringList pendingNumbers() const { return m_pendingNumbers; }
    QString dialledNumber() const { return m_dialledNumber; }
    bool isCallFailedShown() const { return m_callFailedShown; }

private slots:
    void onChooseFile();
    void onPhoneColumnChanged(int index);
    void onIdentifierColumnChanged(int index);
    void onPrimaryButtonClicked();
    void onSecondaryButtonClicked();
    void onRetry();
    void onNext();
    void onDelayTimeout();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildForm();
    void initiateCall();
    void reset();
    void updateStateLabel();
    void showCallFailedWidget(bool show);
    void setCurrentCallText(bool none);
    void setNextCallText(const QString &text, bool none);
    QString getContactName(const QString &number) const;
    void updateNextCallText();
    void updateStylesheet();

    /// Finish: the run ends, its results stay for the export.
    void FinishRun();
    /// Records a result for the current number and moves to the next entry; false without database.
    bool RecordResult(int status, qint64 datetime, qint64 duration);
    void SaveResults();
    void SetButtonColor(QPushButton *button, const char *color);
    void SetModuleImage(const char *image);
    void StopCountdown();
    void FitHeight();
    /// Seconds since the last dial, or -1 when nothing was dialled yet.
    qint64 SecondsSinceLastDial() const;

    // The call list (settings "personal_dialer_*").
    QString m_filePath;
    int m_phoneColumn = 0;
    int m_identifierColumn = 0;
    bool m_skipHeader = false;
    QString m_previewLine;
    QStringList m_pendingNumbers;
    QStringList m_pendingIdentifiers;
    int m_completed = 0;
    int m_total = 0;

    // The run.
    int m_state = StateIdle;
    bool m_callFailedShown = false;
    QString m_dialledNumber;
    QString m_currentNumber;
    QDateTime m_lastDialTime;
    QTimer m_delayTimer;

    QWidget *widgetTop = nullptr;
    QLabel *lblTitle = nullptr;
    QPushButton *btnChooseFile = nullptr;
    QToolButton *lblLinePreviewIcon = nullptr;
    QLabel *lblLinePreview = nullptr;
    QComboBox *cboNumberColumn = nullptr;
    QComboBox *cboIdentifierColumn = nullptr;
    QToolButton *lblStateIcon = nullptr;
    QLabel *lblState = nullptr;
    QWidget *widgetCurrentCall = nullptr;
    QToolButton *lblCallFailedIcon = nullptr;
    QLabel *lblCurrentCall = nullptr;
    QToolButton *lblRetry = nullptr;
    QToolButton *lblNext = nullptr;
    QWidget *widgetNextCall = nullptr;
    QLabel *lblNextCall = nullptr;
    QLabel *lblNextCallTimer = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnFinish = nullptr;
};

/// The one personal dialer (published by its constructor).
extern PersonalDialer *g_pPersonalDialer;
