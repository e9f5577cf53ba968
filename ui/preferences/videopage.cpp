#include "ui/preferences/videopage.h"

// Qt
#include <QTabWidget>
#include <QVBoxLayout>

VideoPage::VideoPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageVideo"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidgetVideo"));
    layout->addWidget(m_tabs);
    layout->addStretch(1);
}

VideoPage::~VideoPage() = default;

void VideoPage::Save()
{
}
