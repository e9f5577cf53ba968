#include "ui/videodialog.h"

VideoDialog *g_pVideoDialog = nullptr;

VideoDialog::VideoDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pVideoDialog = this;
}

VideoDialog::~VideoDialog() = default;
