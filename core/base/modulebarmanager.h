#pragma once

// Qt
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

/// The module bar: which modules exist for the current user and PBX, in which
/// order they stand, which six are on the contacts panel's bar and which go to
/// the main window's modules menu, with each module's name and icon.
/// The contacts panel and the main window follow modulesUpdated.
class ModuleBarManager final : public QObject
{
    Q_OBJECT

public:
    enum Module : int {
        ModulePhone = 0,
        ModuleConference = 1,
        ModuleVoicemail = 2,
        ModuleAgentPanel = 3,
        ModuleSupervisor = 4,
        ModuleGroupChat = 5,
        ModuleSMS = 6,
        ModuleCallParking = 7,
        ModuleSelfCare = 8,
        ModuleSendFax = 9,
        ModuleCCTV = 10,
        ModuleMyDialer = 11,
    };
    /// Number of slots on the bar.
    static constexpr int kBarSlots = 6;

    /// Publishes the manager; the names are translated here, once.
    explicit ModuleBarManager(QObject *parent = nullptr);
    ~ModuleBarManager() override;

    /// Rebuilds the module list from the role, the PBX's feature switches,
    /// the camera URL and "pref_modules", then announces modulesUpdated.
    void updateModules();
    QList<int> getModules() const { return m_modules; }
    /// The list of the last updateModules after the removals, before the user's preference.
    QList<int> getDefaultOrder() const { return m_defaultOrder; }
    /// The modules on the bar (the first six) and those of the modules menu (the rest).
    QList<int> barModules() const { return m_modules.mid(0, kBarSlots); }
    QList<int> overflowModules() const { return m_modules.mid(kBarSlots); }
    /// The id at a position of the current list, or -1.
    int moduleAt(int index) const { return m_modules.value(index, -1); }
    /// The position of an id in the current list, or -1.
    int modulePosition(int id) const { return m_modules.indexOf(id); }
    bool hasModule(int id) const { return m_modules.contains(id); }
    /// The translated name; empty for an unknown id.
    QString moduleName(int id) const { return m_names.value(id); }
    /// The icon resource; empty for an unknown id.
    QString moduleImage(int id) const { return m_images.value(id); }
    /// Replaces the personal dialer's icon (it shows the dialer's state).
    void setPersonalDialerImage(const QString &path) { m_images.insert(ModuleMyDialer, path); }

    /// The PBX's numbers of the features that remove a module.
    static constexpr int kFeatureChat = 1;
    static constexpr int kFeatureSelfCare = 6;
    /// Whether the PBX switches a feature off: the PBX session installs its
    /// answer when it is built (no query: nothing is switched off). Tests
    /// replace it.
    void SetFeatureQuery(std::function<bool(int feature)> query) { m_featureDisabled = std::move(query); }
    /// Whether the PBX switches the feature off, as the query tells.
    bool IsFeatureDisabled(int feature) const;

signals:
    /// The list was rebuilt: the bar shows barModules(), the modules menu
    /// overflowModules(), and the windows refresh their entries.
    void modulesUpdated();

private:
    QList<int> m_modules;
    QList<int> m_defaultOrder;
    QHash<int, QString> m_names;
    QHash<int, QString> m_images;
    std::function<bool(int)> m_featureDisabled;
};

extern ModuleBarManager *g_pModuleBarManager;
