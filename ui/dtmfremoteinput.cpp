#include "ui/dtmfremoteinput.h"

DTMFRemoteInput *g_pDTMFRemoteInput = nullptr;

DTMFRemoteInput::DTMFRemoteInput(QWidget *parent)
    : QWidget(parent)
{
    g_pDTMFRemoteInput = this;
}

DTMFRemoteInput::~DTMFRemoteInput()
{
    if (g_pDTMFRemoteInput == this)
        g_pDTMFRemoteInput = nullptr;
}
