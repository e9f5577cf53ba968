#pragma once

// Qt
#include <QDialog>

class QLabel;

/// A fixed-size window that explains how to fax a document from any other
/// application through the print dialog's fax entry.
class FaxDocumentsInfo final : public QDialog
{
    Q_OBJECT

public:
    explicit FaxDocumentsInfo(QWidget *parent = nullptr);

    QLabel *lblText = nullptr;
    QLabel *lblPicture = nullptr;
    /// The entry's caption over the picture.
    QLabel *lblOverlay = nullptr;
};
