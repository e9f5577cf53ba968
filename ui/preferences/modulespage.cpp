/*
 * Builds the modules page, a scrollable set of four tabs for CRM, call popup, Skype and the
 * browser extension. The first two are classes of their own that save themselves; the other two
 * are built here from plain labels and buttons. Saving is split into three methods which the owner
 * calls, and SaveCrm alone returns a result. The Skype tab shows only information, yet it holds a
 * hidden check box that carries a setting from loading to saving.
 */
#include "ui/preferences/modulespage.h"

#include "core/base/globals.h"
#include "core/base/settings.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/preferences/callpopuptab.h"
#include "ui/preferences/crmtab.h"

// Qt
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

// m_tabs has to exist before the tabs are built, because the two build methods use it as the
// parent of what they create. They only return the finished widget; it becomes a tab through
// addTab here, and the order of these calls is the order on screen.
ModulesPage::ModulesPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageModules"));
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_tabs = new QTabWidget(scroll);
    m_tabs->setObjectName(QStringLiteral("tabModulesWidget"));
    // A style sheet also reaches the widgets inside, so group boxes within the tabs take on this
    // look unless they set their own. The top margin makes room for the title, which is placed
    // outside the border.
    m_tabs->setStyleSheet(QStringLiteral(
        "QGroupBox{background-color:transparent;border:1px solid #ddd;margin-top:35px;}"
        "QGroupBox::title{subcontrol-origin:margin;subcontrol-position:top left;background-color:white;color:#292727;}"));
    m_crm = new CrmTab(m_tabs);
    m_callPopup = new CallPopupTab(m_tabs);
    m_tabs->addTab(m_crm, tr("CRM"));
    m_tabs->addTab(m_callPopup, tr("Call Popup"));
    m_tabs->addTab(BuildSkypeTab(), tr("Skype"));
    m_tabs->addTab(BuildBrowserTab(), tr("Browser click to dial"));
    m_tabs->setCurrentIndex(0);
    // The scroll area takes ownership of the tab widget. As it was made resizable above, the tabs
    // grow with the page and scroll bars appear only when the content needs more room.
    scroll->setWidget(m_tabs);
    outer->addWidget(scroll);
}

ModulesPage::~ModulesPage() = default;

QWidget *ModulesPage::BuildSkypeTab()
{
    auto *tab = new QWidget(m_tabs);
    tab->setObjectName(QStringLiteral("tab_7"));
    auto *layout = new QVBoxLayout(tab);
    auto *top = new QHBoxLayout;
    auto *picture = new QLabel(tab);
    picture->setObjectName(QStringLiteral("label_61"));
    picture->setPixmap(QPixmap(QStringLiteral(":/images/skypeGray.png")));
    picture->setFixedSize(45, 45);
    // The picture is stretched to the fixed 45 by 45 label whatever its own size, so a picture
    // that is not square would be distorted.
    picture->setScaledContents(true);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *description = new QLabel(tab);
    description->setObjectName(QStringLiteral("labelSkypeDescription"));
    description->setWordWrap(true);
    description->setMinimumHeight(78);
    QString text = tr("Click to dial plugin allows you to make regular or conference calls from Skype For Business "
                      "through your deskphone (or Tavelo softphone).\nPresence plugin is used for presence integration "
                      "between Skype For Business and Tavelo deskphone/softphone. If user is 'On call' with "
                      "deskphone/softphone, user status in Skype For Business will also change to 'In a call'.");
    // The name is replaced after translation, so translated texts may keep the name used in the
    // source and still show the current one. The search ignores case and catches each occurrence
    // in the text. The replacement is read as a pattern: a backslash followed by a digit in the
    // display name would be taken for a capture group.
    text.replace(QRegularExpression(QStringLiteral("tavelo"), QRegularExpression::CaseInsensitiveOption),
                 QString::fromLatin1(tavelo::kDisplayName));
    description->setText(text);
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(description, 1);
    layout->addLayout(top);
    auto *info = new QLabel(tab);
    info->setObjectName(QStringLiteral("lblSkypeInfo"));
    info->setText(tr("Skype integration is only available on Windows."));
    info->setStyleSheet(QStringLiteral("color:red"));
    layout->addWidget(info);
    // The plug-ins exist only on Windows: their status, buttons and the
    // confirmation switch stay hidden; the switch still carries its setting.
    auto *status = new QGroupBox(tr("Skype Information"), tab);
    status->setObjectName(QStringLiteral("groupBoxSkype"));
    status->hide();
    auto *buttons = new QWidget(tab);
    buttons->setObjectName(QStringLiteral("widgetSkypeButtons"));
    buttons->hide();
    auto *confirmationRow = new QWidget(tab);
    confirmationRow->setObjectName(QStringLiteral("widget_10"));
    auto *confirmationLayout = new QHBoxLayout(confirmationRow);
    m_skypeConfirmation =
        new QCheckBox(tr("Show confirmation window before placing the call from Skype "), confirmationRow);
    m_skypeConfirmation->setObjectName(QStringLiteral("chkBoxShowSkypeConfirmationDialog"));
    confirmationLayout->addWidget(m_skypeConfirmation);
    confirmationRow->hide();
    layout->addWidget(status);
    layout->addWidget(buttons);
    layout->addWidget(confirmationRow);
    layout->addStretch(1);
    // A missing key counts as 1, so the confirmation is on by default. This must be loaded
    // although the row is hidden, because SaveSkype writes the box back; an unloaded box would
    // store 0 over the user's setting.
    m_skypeConfirmation->setChecked(
        GetSettingsValue(QStringLiteral("show_call_contact_from_skype_dialog"), 1).toInt() != 0);
    return tab;
}

// Builds the tab with the explanation and the download button. The red note on top is created
// hidden and takes up no space.
QWidget *ModulesPage::BuildBrowserTab()
{
    auto *tab = new QWidget(m_tabs);
    tab->setObjectName(QStringLiteral("tab_8"));
    auto *layout = new QVBoxLayout(tab);
    auto *note = new QLabel(tr("Note"), tab);
    note->setObjectName(QStringLiteral("lblBrowserAddonsNote"));
    note->setStyleSheet(QStringLiteral("color: red;"));
    note->hide();
    layout->addWidget(note);
    auto *top = new QHBoxLayout;
    auto *picture = new QLabel(tab);
    picture->setObjectName(QStringLiteral("label_34"));
    picture->setPixmap(QPixmap(QStringLiteral(":/images3/web-search-browser.png")));
    picture->setFixedSize(50, 50);
    picture->setScaledContents(true);
    auto *text = new QLabel(tr("Browser extension allows users to dial any telephone number on a web page by clicking "
                               "on the number. For some browsers you will need to manually install extension once it "
                               "is downloaded."),
                            tab);
    text->setObjectName(QStringLiteral("label_24"));
    text->setWordWrap(true);
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    layout->addLayout(top);
    auto *row = new QHBoxLayout;
    auto *button = new QPushButton(tr("Get browser addons"), tab);
    button->setObjectName(QStringLiteral("btnGetAddons"));
    button->setMinimumWidth(150);
    row->addWidget(button);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(button, &QPushButton::clicked, this, &ModulesPage::onBrowserAddonsBtnClicked);
    return tab;
}

// The main window does the work; without one the click has no effect.
void ModulesPage::onBrowserAddonsBtnClicked()
{
    if (g_pMainWindow)
        g_pMainWindow->getBrowserAddons();
}

// The box cannot be changed on screen, so this normally writes back the value that was loaded, as
// 1 or 0.
void ModulesPage::SaveSkype()
{
    SetSettingsValue(QStringLiteral("show_call_contact_from_skype_dialog"), m_skypeConfirmation->isChecked() ? 1 : 0);
}

void ModulesPage::SaveCallPopup()
{
    m_callPopup->Save();
}

// Passes on the CRM tab's own result, so the caller must look at it and not assume that the tab
// was saved.
bool ModulesPage::SaveCrm()
{
    return m_crm->Save();
}
