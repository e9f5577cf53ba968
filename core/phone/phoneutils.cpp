#include "core/phone/phoneutils.h"

#include "core/desktop/cocoainitializer.h"
#include "core/phone/phone.h"
#include "core/base/settings.h"

// Qt
#include <QAudioDeviceInfo>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QRegExp>
#include <QStringList>

// std
#include <algorithm>

QString PhoneUtils::internationalDialingCode;
bool PhoneUtils::bMusicPlayerPaused = false;

void PhoneUtils::init()
{
    internationalDialingCode =
        GetSettingsValue(QStringLiteral("international_dialing_code"), QStringLiteral("00")).toString();
}

namespace {

/// The position of the first separator, or the size when there is none.
int FirstSeparator(const QChar *units, int size)
{
    int first = 0;
    while (first < size && !PhoneUtils::isNumberSeparator(units[first]))
        ++first;
    return first;
}

} // namespace

void PhoneUtils::preparePhoneNumber(QString &number)
{
    // One pass; a number without separators is neither copied nor changed.
    const int size = number.size();
    const int first = FirstSeparator(number.constData(), size);
    if (first == size)
        return;
    QChar *data = number.data();
    int kept = first;
    for (int i = first + 1; i < size; ++i) {
        if (!isNumberSeparator(data[i]))
            data[kept++] = data[i];
    }
    number.truncate(kept);
}

bool PhoneUtils::changePrefix(QString &number)
{
    if (number.startsWith(QLatin1Char('+'))) {
        number.replace(0, 1, internationalDialingCode);
        return true;
    }
    if (!internationalDialingCode.isEmpty() && number.startsWith(internationalDialingCode)) {
        number.replace(0, internationalDialingCode.length(), QStringLiteral("+"));
        return true;
    }
    return false;
}

namespace {

const QString kRuleSeparator = QStringLiteral("&&&");
const QString kRegExpMarker = QStringLiteral("REGEXP:");

/// The telephone keypad digit of a Latin letter, or 0.
char KeypadDigit(ushort letter)
{
    static const char digits[] = "22233344455566677778889999";
    if (letter >= 'a' && letter <= 'z')
        letter = ushort(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return 0;
    return digits[letter - 'A'];
}

/// Applies the stored dialing rules, longest rule text first, each to the result of the previous one.
void ApplyDialingRules(QString &number)
{
    QStringList rules = GetSettingsValue(QStringLiteral("dialing_rules_list"), QStringList()).toStringList();
    for (int i = rules.size() - 1; i >= 0; --i) {
        if (rules.at(i).split(kRuleSeparator, Qt::KeepEmptyParts).size() < 2)
            rules.removeAt(i);
    }
    std::sort(rules.begin(), rules.end(), PhoneUtils::stringLengthCompare);
    for (const QString &rule : qAsConst(rules)) {
        const QStringList parts = rule.split(kRuleSeparator, Qt::KeepEmptyParts);
        QString text = parts.at(0);
        const QString replacement = parts.at(1);
        if (text.contains(kRegExpMarker)) {
            text.remove(kRegExpMarker);
            number.replace(QRegExp(text), replacement);
        } else if (!text.isEmpty()) {
            // An empty text would match between every two characters.
            number.replace(text, replacement);
        }
    }
}

} // namespace

void PhoneUtils::FormatNumber(QString &number)
{
    // 1-3.
    number.remove(QStringLiteral("tel://"));
    number.remove(QStringLiteral("tel:"));
    number.remove(QRegExp(QStringLiteral("[-./]")));
    number.remove(QStringLiteral("%20"));
    number.remove(QStringLiteral("%2F"), Qt::CaseInsensitive);
    number.remove(QStringLiteral("%2B"), Qt::CaseInsensitive);

    // Automatic formatting compares a copy without punctuation (spaces stay).
    QString working;
    bool formatted = false;
    if (GetSettingsValue(QStringLiteral("auto_format_phone_numbers_2"), 0).toInt() != 0) {
        const QString copy = QString(number).remove(QRegExp(QStringLiteral("[-.()/]")));
        QRegExp northAmerican(QStringLiteral("(\\+1|1)([2-9]\\d\\d[2-9]\\d{6})"));
        QRegExp unitedKingdom(QStringLiteral("(\\+44|0044|0)([^046]\\d{8,9})"));
        if (northAmerican.exactMatch(copy)) {
            working = internationalDialingCode + QLatin1Char('1') + northAmerican.cap(2);
            formatted = true;
        } else if (unitedKingdom.exactMatch(copy)) {
            working = internationalDialingCode + QStringLiteral("44") + unitedKingdom.cap(2);
            formatted = true;
        }
    }

    if (!formatted) {
        working = number;
        ApplyDialingRules(working);
    }

    number.clear();
    for (const QChar ch : qAsConst(working)) {
        const ushort code = ch.unicode();
        if ((code >= '0' && code <= '9') || code == '*' || code == '#')
            number.append(ch);
        else if (code == '+')
            number.append(internationalDialingCode);
        else if (const char digit = KeypadDigit(code))
            number.append(QLatin1Char(digit));
    }
}

bool PhoneUtils::stringLengthCompare(const QString &first, const QString &second)
{
    return first.section(kRuleSeparator, 0, 0).length() > second.section(kRuleSeparator, 0, 0).length();
}

QVariant PhoneUtils::GetPhoneSetting(const QString &key, const QVariant &defaultValue)
{
    return IsSimpleLoginMode() ? GetSettingsValue(key, defaultValue) : GetProfileSettingsValue(key, defaultValue);
}

void PhoneUtils::SetPhoneSetting(const QString &key, const QVariant &value)
{
    if (IsSimpleLoginMode())
        SetSettingsValue(key, value);
    else
        SetProfileSettingsValue(key, value);
}

void PhoneUtils::LoadDevices(QComboBox *combo, bool withIcons)
{
    if (!combo)
        return;
    const QMap<int, QString> devices = gPhone ? gPhone->getDevices(false) : QMap<int, QString>();
    combo->clear();
    const QIcon phoneIcon(QStringLiteral(":/images2/phone_right_new.png"));
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it) {
        if (withIcons)
            combo->addItem(phoneIcon, it.value(), it.key());
        else
            combo->addItem(it.value(), it.key());
    }
    if (combo->count() > 0) {
        combo->setCurrentIndex(combo->findData(gPhone ? gPhone->m_defaultDevice : -1, Qt::UserRole, Qt::MatchExactly));
    } else {
        combo->addItem(phoneIcon, QCoreApplication::translate("PhoneUtils", "No devices"), QVariant());
        combo->setCurrentIndex(0);
    }
}

void PhoneUtils::PauseMusicPlayer(bool pause)
{
    const bool enabled = GetSettingsValue(QStringLiteral("pause_music_player_during_call"), 1).toInt() == 1;
    if (pause) {
        if (enabled && !bMusicPlayerPaused)
            bMusicPlayerPaused = CocoaInitializer::PauseiTunes(true);
        return;
    }
    if (enabled && bMusicPlayerPaused)
        CocoaInitializer::PauseiTunes(false);
    bMusicPlayerPaused = false;
}

int PhoneUtils::GetAudioDeviceCount()
{
    return QAudioDeviceInfo::availableDevices(QAudio::AudioInput).size() +
           QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).size();
}
