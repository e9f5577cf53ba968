#pragma once

// Qt
#include <QString>
#include <QVariant>

class QComboBox;

/// Number formatting and dialling rules shared by the phone and the session.
class PhoneUtils final
{
public:
    /// Loads the international dialling code (setting "international_dialing_code", default "00").
    static void init();

    /// Removes every space, "(", ")" and "-" from the number.
    static void preparePhoneNumber(QString &number);
    /// Whether preparePhoneNumber removes this character: space, "(", ")" or "-".
    static bool isNumberSeparator(QChar c)
    {
        constexpr quint64 kSeparators = (1ull << ' ') | (1ull << '(') | (1ull << ')') | (1ull << '-');
        const ushort unit = c.unicode();
        return unit <= '-' && ((kSeparators >> unit) & 1u);
    }
    /// Swaps a leading "+" for the international dialling code or the code for
    /// "+"; true when the number was rewritten.
    static bool changePrefix(QString &number);

    /// Turns what the user typed, pasted or clicked into the dialled digit
    /// string: "tel:" and punctuation go, North-American and UK numbers are
    /// formatted when "auto_format_phone_numbers_2" is on, otherwise the
    /// dialing rules apply; letters become keypad digits and "+" the
    /// international dialling code.
    static void FormatNumber(QString &number);
    /// The ordering of the dialing rules: true when the first rule's text
    /// (before its first "&&&") is longer than the second's.
    static bool stringLengthCompare(const QString &first, const QString &second);
    /// A phone key: the global store in single-account login, else the current login profile.
    static QVariant GetPhoneSetting(const QString &key, const QVariant &defaultValue = QVariant());
    static void SetPhoneSetting(const QString &key, const QVariant &value);
    /// Fills the combo box with the phone's devices and selects the default one.
    static void LoadDevices(QComboBox *combo, bool withIcons);
    /// Pauses the music player when a call starts and resumes it after the
    /// last one (setting "pause_music_player_during_call").
    static void PauseMusicPlayer(bool pause);
    /// Audio input plus audio output devices.
    static int GetAudioDeviceCount();

    static QString internationalDialingCode;
    /// True while this program has paused the music player and not resumed it.
    static bool bMusicPlayerPaused;
};
