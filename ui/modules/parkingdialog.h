#pragma once

#include "ui/common/autocloselock.h"
#include "ui/common/qtavelodialog.h"

// Qt
#include <QMap>
#include <QString>
#include <QVariantMap>

// std
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTaveloLabel;
class QWidget;

/// The "Parked calls" module window: the calls parked on the PBX's parking
/// lots, one row each in ascending order of the call's uid, kept up to date
/// from the PBX's park and unpark events (also while hidden). A row's pick-up
/// control dials the call's parking slot.
class ParkingDialog final : public QTaveloDialog
{
    Q_OBJECT

public:
    /// One parked call, as the PBX reported it.
    struct ParkSlot {
        QString uid;
        QString slot;
        /// Extension of the parking lot whose range holds the slot, or empty.
        QString lot;
        QString parkerNumber;
        QString parkerName;
        QString parkeeNumber;
        QString parkeeName;

        /// The parked party: a directory user's name, else the event's name, else the number.
        QString getParkeeDisplayName() const;
        /// The party that parked the call, by the same rule.
        QString getParkerDisplayName() const;
    };

    /// The window's fixed width.
    static constexpr int kWidth = 292;
    /// Height beyond which the rows scroll (five rows).
    static constexpr int kListMaxHeight = 300;
    /// Parked calls kept at most; the PBX's further ones are not listed.
    static constexpr int kMaxParkedCalls = 1000;

    explicit ParkingDialog(QWidget *parent = nullptr);
    ~ParkingDialog() override;

    /// Forgets every parked call and rebuilds the rows.
    void reset();
    /// Rebuilds the rows from the parked calls.
    void updateWindowContents();
    /// Rebuilds the rows once the events that are waiting have been handled.
    void ScheduleRebuild();
    /// For each lot extension with parked calls, how many it holds (the empty
    /// key counts calls in no known lot).
    QMap<QString, unsigned int> GetOccupiedLotsCount() const;
    /// The parked calls by uid.
    const QMap<QString, ParkSlot> &ParkedCalls() const { return m_parkedCalls; }

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

public slots:
    /// Stores or replaces a parked call ("uid", "slot", "parker_num", "parker_name", "parkee_num", "parkee_name").
    void park(const QVariantMap &json);
    /// Removes the parked call with the event's "uid".
    void unpark(const QVariantMap &json);
    /// Picks up the call parked on the slot.
    void onCall(QString slot);
    void onLockWindowClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildForm();
    void RetranslateUi();
    void Redock() const;

    QMap<QString, ParkSlot> m_parkedCalls;
    bool m_rebuildScheduled = false;

    QWidget *widgetTop = nullptr;
    QTaveloLabel *lblLockWindow = nullptr;
    QLabel *label_2 = nullptr;
    QTaveloLabel *lblAttachDialog = nullptr;
    QLabel *lblEmpty = nullptr;
    QListWidget *list = nullptr;
    QPushButton *btnClose = nullptr;
    std::unique_ptr<AutoCloseLock> m_lock;
};

/// The one parking window (published by its constructor).
extern ParkingDialog *g_pParkingDialog;
