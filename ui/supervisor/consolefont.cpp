#include "ui/supervisor/consolefont.h"

#include "core/base/settings.h"

QFont SupervisorConsoleFont()
{
    QFont font(GetSettingsValue(QStringLiteral("supervisor/font_family"), QStringLiteral("Helvetica Neue")).toString());
    font.setPointSize(GetSettingsValue(QStringLiteral("supervisor/font_size"), 14).toInt());
    font.setStyle(QFont::Style(GetSettingsValue(QStringLiteral("supervisor/font_style"), 0).toInt()));
    font.setWeight(GetSettingsValue(QStringLiteral("supervisor/font_weight"), 50).toInt());
    return font;
}
