#pragma once

// Qt
#include <QDialog>

/// The softphone's video window (hidden until a video call shows it).
class VideoDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit VideoDialog(QWidget *parent = nullptr);
    ~VideoDialog() override;
};

extern VideoDialog *g_pVideoDialog;
