#pragma once

// Qt
#include <QString>
#include <QWidget>

class QLabel;
class QTaveloLabel;

/// One row of the parking window: the parked party's picture and name, the
/// slot it is parked at, who parked it, and the pick-up control.
class ParkingWidget final : public QWidget
{
    Q_OBJECT

public:
    /// The row's height.
    static constexpr int kHeight = 60;

    ParkingWidget(QWidget *parent, const QString &parkeeName, const QString &slot, const QString &parkerName);
    ~ParkingWidget() override;

    QString slot() const { return m_slot; }

signals:
    /// The user wants the call of the slot.
    void call(QString ext);

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    const QString m_slot;
    const QString m_parkerName;
    QLabel *lblAvatar = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblParkedAt = nullptr;
    QLabel *lblParkedBy = nullptr;
    QTaveloLabel *lblCall = nullptr;
};
