#include "ui/debuginfodialog.h"

#include "core/log.h"

DebugInfoDialog *g_pDebugInfoDialog = nullptr;
bool DebugInfoDialog::bGenerateDebugInfo = true;

DebugInfoDialog::DebugInfoDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pDebugInfoDialog = this;
}

DebugInfoDialog::~DebugInfoDialog() = default;

void DebugInfoDialog::Initialize() {}
void DebugInfoDialog::OnLoginStarted() {}
void DebugInfoDialog::Clear() {}

void DebugInfoDialog::LogGeneral(QString text, int level)
{
    Log(text, level);
}

void DebugInfoDialog::LogGeneral(QString text)
{
    LogGeneral(text, LogInfo);
}
