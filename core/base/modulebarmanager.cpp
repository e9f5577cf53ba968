/*
 * Works out which modules are on offer and in what order. The constructor fills the name and image
 * tables by module id and publishes the object through a global pointer. updateModules() starts
 * from a built-in order, drops what the edition, the feature hook or the settings rule out,
 * applies the stored preference and then emits modulesUpdated(). Editions, features and settings
 * are read afresh on each run, so a change in them takes effect with the next one.
 */
#include "core/base/modulebarmanager.h"

#include "core/base/globals.h"
#include "core/base/settings.h"

// Qt
#include <QCoreApplication>
#include <QVariant>

ModuleBarManager *g_pModuleBarManager = nullptr;

ModuleBarManager::ModuleBarManager(QObject *parent)
    : QObject(parent)
{
    g_pModuleBarManager = this;
    const struct {
        int id;
        const char *name;
        const char *image;
    } modules[] = {
        {ModulePhone, QT_TRANSLATE_NOOP("ModuleBarManager", "Phone"), ":/images3/phone_2.svg"},
        {ModuleConference, QT_TRANSLATE_NOOP("ModuleBarManager", "Conference"), ":/images3/conference2.svg"},
        {ModuleVoicemail, QT_TRANSLATE_NOOP("ModuleBarManager", "Voicemail"), ":/images3/voicemail2.svg"},
        {ModuleAgentPanel, QT_TRANSLATE_NOOP("ModuleBarManager", "Agent Panel"), ":/images3/agent.svg"},
        {ModuleSupervisor, QT_TRANSLATE_NOOP("ModuleBarManager", "Supervisor"), ":/images3/supervisor2.svg"},
        {ModuleGroupChat, QT_TRANSLATE_NOOP("ModuleBarManager", "Group Chat"), ":/images3/chat2.svg"},
        {ModuleSMS, QT_TRANSLATE_NOOP("ModuleBarManager", "SMS"), ":/images3/sms2.svg"},
        {ModuleCallParking, QT_TRANSLATE_NOOP("ModuleBarManager", "Call Parking"), ":/images3/parking2.svg"},
        {ModuleSelfCare, QT_TRANSLATE_NOOP("ModuleBarManager", "Self Care"), ":/images3/selfcare2.svg"},
        {ModuleSendFax, QT_TRANSLATE_NOOP("ModuleBarManager", "Send Fax"), ":/images3/fax2.svg"},
        {ModuleCCTV, QT_TRANSLATE_NOOP("ModuleBarManager", "CCTV"), ":/images3/surveilance.svg"},
        {ModuleMyDialer, QT_TRANSLATE_NOOP("ModuleBarManager", "My Dialer"),
         ":/images3/personal_dialer_module_idle.svg"},
    };
    for (const auto &module : modules) {
        // The table only marks the names for translation; they are translated here, once, so they
        // keep the language in force at construction.
        m_names.insert(module.id, QCoreApplication::translate("ModuleBarManager", module.name));
        m_images.insert(module.id, QString::fromLatin1(module.image));
    }
}

ModuleBarManager::~ModuleBarManager()
{
    // Leaves the pointer alone when a manager made later has taken it over.
    if (g_pModuleBarManager == this)
        g_pModuleBarManager = nullptr;
}

bool ModuleBarManager::IsFeatureDisabled(int feature) const
{
    // With no hook set, no feature counts as disabled.
    return m_featureDisabled && m_featureDisabled(feature);
}

void ModuleBarManager::updateModules()
{
    QList<int> modules{ModulePhone,    ModuleConference, ModuleVoicemail,   ModuleAgentPanel,
                       ModuleSupervisor, ModuleGroupChat, ModuleSelfCare,    ModuleSendFax,
                       ModuleCallParking, ModuleMyDialer, ModuleCCTV};
    if (!IsCallCenterEdition())
        modules.removeAll(ModuleAgentPanel);
    if (!IsSupervisorEdition())
        modules.removeAll(ModuleSupervisor);
    if (IsFeatureDisabled(kFeatureSelfCare))
        modules.removeAll(ModuleSelfCare);
    if (IsFeatureDisabled(kFeatureChat))
        modules.removeAll(ModuleGroupChat);
    if (GetSettingsValue(QStringLiteral("videophone_camera_url"), QString()).toString().trimmed().isEmpty())
        modules.removeAll(ModuleCCTV);
    // Taken before the preference is applied: the permitted modules in built-in order.
    m_defaultOrder = modules;

    // A one-entry list comes back from the INI store as a plain text.
    const QVariant stored = GetSettingsValue(QStringLiteral("pref_modules"));
    const QVariantList preferred = stored.userType() == QMetaType::QString
                                       ? QVariant(stored.toString().split(QLatin1Char(','))).toList()
                                       : stored.toList();
    // Walks backwards because each hit goes to the front: with 1,2,4,7 permitted and "7,4" stored,
    // 4 gives 4,1,2,7 and then 7 gives 7,4,1,2. Modules the preference leaves out follow in their
    // built-in order.
    for (int i = preferred.size() - 1; i >= 0; --i) {
        bool ok = false;
        const int id = preferred.at(i).toInt(&ok);
        // removeOne() fails for an id dropped above, so a stored preference cannot bring back a
        // module that is ruled out.
        if (ok && modules.removeOne(id))
            modules.prepend(id);
    }
    // Done last so that Phone leads whatever the preference says.
    modules.removeOne(ModulePhone);
    modules.prepend(ModulePhone);
    m_modules = modules;
    emit modulesUpdated();
}
