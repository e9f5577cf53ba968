#include "ui/loginview.h"

QString LoginView::Profile;

LoginView::LoginView(QWidget *parent)
    : QWidget(parent)
{
}

LoginView::~LoginView() = default;
