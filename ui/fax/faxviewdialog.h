#pragma once

// Qt
#include <QDialog>
#include <QHash>
#include <QString>
#include <QTreeWidgetItem>
#include <QVariantList>
#include <QVariantMap>

class QComboBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QTreeWidget;
class QTaveloLabel;
class QPushButton;
class WaitDialog;

/// What the fax history keeps of one fax.
struct FaxInfo
{
    QString uid;
    /// The local copy; empty while none is known.
    QString filePath;
    /// Seconds since 1970 (UTC).
    uint time = 0;
};

/// A row of the fax lists: on its list's "Date / Time" column the newest fax
/// sorts first; other columns compare as text.
class FaxTreeItem final : public QTreeWidgetItem
{
public:
    explicit FaxTreeItem(int dateColumn)
        : m_dateColumn(dateColumn)
    {
    }
    bool operator<(const QTreeWidgetItem &other) const override;
    int dateColumn() const { return m_dateColumn; }

private:
    int m_dateColumn;
};

/// The fax history: the faxes received and sent as the PBX lists them, for a
/// chosen period; a fax's document is downloaded on request into the "Fax"
/// folder of the data folder and opened with the desktop's application. The
/// files downloaded are remembered per login profile ("FaxFiles").
class FaxViewDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit FaxViewDialog(QWidget *parent = nullptr);
    ~FaxViewDialog() override;

    /// Lower time bound of the fax lists (seconds since 1970): 0 without the
    /// PBX feature "FAX_REPORT" or with "fax_filter" outside 1 to 4, else now
    /// minus 7, 30, 180 or 365 days.
    static uint GetFilterTimestamp();
    /// The first free file name in the folder: "Fax.pdf", "Fax (1).pdf", ...
    static QString FreeFileName(const QString &folder, const QString &extension);

    /// The last lists the PBX sent.
    QVariantList Faxes() const { return m_faxes; }
    QVariantList OutboundFaxes() const { return m_outboundFaxes; }
    /// The uid whose file is awaited (empty when none).
    QString PendingDownload() const { return m_pendingDownload; }
    WaitDialog *waitDialog() const { return m_waitDialog; }
    /// The record of a row.
    static FaxInfo *InfoOf(const QTreeWidgetItem *item);

    QStackedWidget *tabWidget = nullptr;
    QTreeWidget *treeInbound = nullptr;
    QTreeWidget *treeOutbound = nullptr;
    QTaveloLabel *lblInbound = nullptr;
    QTaveloLabel *lblOutbound = nullptr;
    QTaveloLabel *lblRefresh = nullptr;
    QTaveloLabel *lblDownload = nullptr;
    QComboBox *cboFilter = nullptr;
    QLabel *lblInfo = nullptr;
    QPushButton *btnClose = nullptr;
    QMenu *contextMenu = nullptr;

public slots:
    void itemDoubleClicked(QTreeWidgetItem *item, int column);
    void customContextMenuRequested(const QPoint &point);
    void OnRefreshFaxList();
    void OnDownloadFax();
    void onOpenContainingFolder();
    void OnFaxListReceived(QVariantList faxes);
    void OnOutboundFaxListReceived(QVariantList faxes);
    void OnFaxFileReceived(QVariantMap &data);
    void OnDownloadCanceled();
    void OnFilterChanged(int index);
    void onTabClicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void ClearFaxList();
    void ClearOutboundFaxList();
    void updateContent();
    void ShowWaitDialog(bool show);
    void OpenFile(const QString &path);
    QTreeWidgetItem *GetSelectedItem() const;
    void Download(QTreeWidgetItem *item);
    void StoreFileMap();

    QHash<QString, QTreeWidgetItem *> m_inboundIndex;
    QHash<QString, QTreeWidgetItem *> m_outboundIndex;
    QString m_pendingDownload;
    QVariantMap m_fileMap;
    WaitDialog *m_waitDialog = nullptr;
    QVariantList m_faxes;
    QVariantList m_outboundFaxes;
};

extern FaxViewDialog *g_pFaxViewDialog;
