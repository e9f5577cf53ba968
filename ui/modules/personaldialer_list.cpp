// The personal dialer's call list: the table "personal_dialer" of the
// application database, the reading of the chosen file (preview, header
// detection, columns, loading), the numbers still to call with the two
// counts, and the export of the results.

#include "ui/modules/personaldialer.h"

#include "core/base/appdatabase.h"
#include "core/base/msgbox.h"
#include "core/base/qtavelosqlquery.h"
#include "core/base/settings.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/modules/personaldialerfile.h"

// Qt
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTextStream>

namespace {

// Only marked for translation here. The open and save dialogs pass it through tr() when they are
// shown, so the text follows the language in use at that moment. The context string must stay the
// class name, or tr() would not find the translation.
const char kFileFilter[] = QT_TRANSLATE_NOOP("PersonalDialer", "Text/CSV files (*.txt *.csv)");

/// The trimmed field at a column counted from 1; empty for a short line or
/// column 0, and never null: a null text would be stored as NULL.
QString Field(const QStringList &fields, int column)
{
    const QString field = column >= 1 ? fields.value(column - 1).trimmed() : QString();
    return field.isEmpty() ? QStringLiteral("") : field;
}

// Shortens only from longFrom characters on. With 21 and 17, a name of 20 characters stays whole
// and one of 21 becomes 17 characters plus three dots, so the result is never longer than the
// longest text left untouched.
QString Elided(const QString &text, int longFrom, int keep)
{
    return text.size() >= longFrom ? text.left(keep) + QStringLiteral("...") : text;
}

// The prompt takes index 0, so the field of column n sits at index n. The index therefore serves
// directly as the column counted from 1 that Field() expects, and 0 means nothing is chosen.
void FillColumnChooser(QComboBox *combo, const QString &prompt, const QStringList &fields, int current)
{
    // Clearing and refilling would otherwise report passing index changes, and the column slots
    // would save those as the user's choice. With signals blocked no slot runs for the final index
    // either, so the caller's members must already hold the right column.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(prompt);
    for (const QString &field : fields)
        combo->addItem(field.trimmed());
    combo->setCurrentIndex(current);
}

} // namespace

void PersonalDialer::createDatabase()
{
    QSqlDatabase db = appDatabase();
    if (!db.isOpen())
        return;
    // The table and its rows outlive the run; every start after the first finds it there.
    // SQLite stores the statement without its IF NOT EXISTS, so the schema reads as it always did.
    QTaveloSqlQuery query(db);
    // A TEXT primary key leaves SQLite's own rowid in place, and the queries sort by it to keep
    // the file's order. The key also means a number can be in the list only once. A NULL status
    // marks an entry still to be called.
    query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS personal_dialer ( `number` TEXT PRIMARY KEY, `identifier` TEXT,"
                              "`csvinfo` TEXT, `status` INTEGER, `datetime` INTEGER, `duration` INTEGER, `other` TEXT)"));
}

bool PersonalDialer::IsNumberLike(const QString &field)
{
    // The whole field must consist of dialling characters with at least three digits side by side.
    // "+1 (555) 123" matches, "12-34-56" has no run of three, and "Phone 555" fails on its
    // letters. The expression is static so that it is built only once.
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9()\\-\t +/\\.\\*#]*[0-9]{3,}[0-9()\\-\t +/\\.\\*#]*")));
    return number.match(field).hasMatch();
}

QString PersonalDialer::FormatDuration(qint64 seconds)
{
    // A negative duration counts as zero. 90061 seconds give 25 hours, 1 minute and 1 second,
    // shown as "25:01:01". The width of 2 is a minimum, so 100 hours and more simply take another
    // digit.
    const qint64 total = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg((total % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

void PersonalDialer::onChooseFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open File"), QString(), tr(kFileFilter));
    if (path.isEmpty())
        return;
    // The old columns mean nothing in a new file, so both go back to the prompt. This must happen
    // before the preview is built, because it fills the choosers from these members.
    m_filePath = path;
    m_phoneColumn = 0;
    m_identifierColumn = 0;
    SetSettingsValue(QStringLiteral("personal_dialer_file"), m_filePath);
    SetSettingsValue(QStringLiteral("personal_dialer_phone_column"), 0);
    SetSettingsValue(QStringLiteral("personal_dialer_id_column"), 0);
    // Filling the choosers emits no signal, so onPhoneColumnChanged() will not turn the button off
    // for the new file. It comes back on once a number column is picked.
    btnStart->setEnabled(false);
    updateFirstLinePreview(true);
}

void PersonalDialer::updateFirstLinePreview(bool interactive)
{
    QFile file;
    if (!PersonalDialerFile::Open(m_filePath, file)) {
        if (interactive)
            MsgBoxError(tr("Could not open file: %1. Please make sure that the file exists and try again.")
                            .arg(m_filePath));
        reset();
        return;
    }
    PersonalDialerFile lines(file);
    QString line = lines.NextNonEmptyLine().trimmed();
    if (line.isEmpty()) {
        if (interactive)
            MsgBoxError(tr("File is empty!"));
        reset();
        return;
    }
    // Each comma separates and quotes have no special meaning. populateDatabase() must split in
    // the same way, or a column chosen here would point to a different field when the file is
    // loaded.
    QStringList fields = line.split(QLatin1Char(','));
    if (interactive) {
        bool dataLine = false;
        // One number-like field is enough to take the line as data: "Ann,5551234" raises no
        // question, while "Name,Phone" is offered as a header.
        for (const QString &field : qAsConst(fields))
            dataLine = dataLine || IsNumberLike(field.trimmed());
        m_skipHeader = false;
        if (!dataLine) {
            QMessageBox box;
            box.setText(tr("Program has detected that the first line inside this file is a header:\n\n") + line +
                        tr("\n\nSkip dialing this line, or dial anyway?"));
            QPushButton *skip = box.addButton(tr("Skip dialing first line"), QMessageBox::AcceptRole);
            box.addButton(tr("Dial first line anyway"), QMessageBox::RejectRole);
            box.setDefaultButton(skip);
            box.exec();
            m_skipHeader = box.clickedButton() == skip;
        }
        // Saved only after the question could be asked. A call that is not interactive relies on
        // the answer already in m_skipHeader and never asks.
        SetSettingsValue(QStringLiteral("personal_dialer_skip_header"), m_skipHeader);
    }
    // The preview moves on to the first line that would be dialled, so the choosers offer real
    // values instead of the header's titles. A file holding nothing but a header is refused here.
    if (m_skipHeader) {
        line = lines.NextNonEmptyLine().trimmed();
        if (line.isEmpty()) {
            if (interactive)
                MsgBoxError(tr("There are no more lines!"));
            reset();
            return;
        }
        fields = line.split(QLatin1Char(','));
    }
    const QString fileName = m_filePath.mid(m_filePath.lastIndexOf(QLatin1Char('/')) + 1);
    btnChooseFile->setToolTip(fileName);
    btnChooseFile->setText(tr("Choose CSV File (%1)").arg(Elided(fileName, 21, 17)));
    lblLinePreview->setToolTip(line);
    // The full line is kept apart from the label, which shows a shortened text.
    m_previewLine = line;
    lblLinePreview->setText(Elided(line, 37, 33));
    updateLinePreviewStylesheet(true);
    FillColumnChooser(cboNumberColumn, tr("Please select phone number column"), fields, m_phoneColumn);
    FillColumnChooser(cboIdentifierColumn, tr("Please select identifier column"), fields, m_identifierColumn);
    setCurrentCallText(true);
    updateNextCallText();
}

void PersonalDialer::onPhoneColumnChanged(int index)
{
    m_phoneColumn = index;
    SetSettingsValue(QStringLiteral("personal_dialer_phone_column"), m_phoneColumn);
    // Index 0 is the prompt, so going back to it disables Start again. The identifier column is
    // optional and has no say in this.
    btnStart->setEnabled(!m_filePath.isEmpty() && m_phoneColumn >= 1);
    updateNextCallText();
}

void PersonalDialer::onIdentifierColumnChanged(int index)
{
    m_identifierColumn = index;
    SetSettingsValue(QStringLiteral("personal_dialer_id_column"), m_identifierColumn);
    updateNextCallText();
}

// Replaces the whole list, including the results of an earlier run. The file and the database are
// both checked before anything is deleted, so a file that cannot be opened leaves the old rows as
// they were.
bool PersonalDialer::populateDatabase()
{
    QFile file;
    if (!PersonalDialerFile::Open(m_filePath, file)) {
        MsgBoxError(tr("Could not open file: %1. Please make sure that the file exists and try again.")
                        .arg(m_filePath));
        return false;
    }
    QSqlDatabase db = appDatabase();
    if (!db.isOpen()) {
        MsgBoxError(tr("Unexpected database error. Please try again."));
        return false;
    }
    QTaveloSqlQuery query(db);
    query.exec(QStringLiteral("DELETE FROM personal_dialer"));
    // Without a transaction SQLite would commit after each insert, which is slow for up to a
    // thousand rows. The separate query objects below share this connection and so belong to the
    // same transaction.
    query.exec(QStringLiteral("begin transaction"));
    // Every value from the file is bound, never part of the statement.
    const QString insert = QStringLiteral(
        "INSERT INTO personal_dialer (number, identifier, csvinfo) VALUES (:number, :identifier, :csvinfo)");
    // The header is stored with status -1 rather than dropped: it is neither dialled nor counted,
    // yet SaveResults() can write it back at its place. Ordinary lines leave the status NULL,
    // which populateList() reads as pending.
    const QString insertHeader =
        QStringLiteral("INSERT INTO personal_dialer (number, identifier, csvinfo, status) VALUES (:number, "
                       ":identifier, :csvinfo, -1)");
    bool first = true;
    bool tooLong = false;
    int rows = 0;
    PersonalDialerFile lines(file);
    QList<int> overlong;
    while (!lines.AtEnd()) {
        const PersonalDialerFile::Line line = lines.ReadLine();
        if (line.tooLong) {
            overlong << line.number;
            // The flag "first" stays set here and for blank lines, so the header is the first line
            // that has text and fits the length limit.
            continue;
        }
        const QString raw = QString::fromUtf8(line.bytes);
        if (raw.trimmed().isEmpty())
            continue;
        const QStringList fields = raw.split(QLatin1Char(','));
        // The raw line is stored next to the two trimmed fields so that the export can reproduce
        // it with its other columns.
        const QMap<QString, QVariant> values{{QStringLiteral(":number"), Field(fields, m_phoneColumn)},
                                             {QStringLiteral(":identifier"), Field(fields, m_identifierColumn)},
                                             {QStringLiteral(":csvinfo"), raw}};
        if (first && m_skipHeader) {
            first = false;
            QTaveloSqlQuery(db).execPrepared(insertHeader, values);
            continue;
        }
        first = false;
        // Checked before the insert, so exactly 1000 data lines load without a warning and only a
        // further one sets the flag. The header does not count towards the limit.
        if (rows >= kMaxRows) {
            tooLong = true;
            break;
        }
        QTaveloSqlQuery(db).execPrepared(insert, values);
        ++rows;
    }
    // Ends the transaction before the warnings below, so it is not left open while they are shown.
    query.exec(QStringLiteral("end transaction"));
    if (!overlong.isEmpty()) {
        QStringList numbers;
        // With 12 over-long lines the warning names the first ten numbers and then "...".
        for (int number : overlong.mid(0, kMaxReportedLines))
            numbers << QString::number(number);
        if (overlong.size() > kMaxReportedLines)
            numbers << QStringLiteral("...");
        MsgBoxWarning(tr("These lines of the file \"%1\" are longer than %2 KiB and were not loaded: %3.")
                          .arg(m_filePath)
                          .arg(kMaxLineBytes / 1024)
                          .arg(numbers.join(QStringLiteral(", "))));
    }
    if (tooLong)
        MsgBoxWarning(tr("The file \"%1\" is more than 1000 lines long. Please note that only first 1000 lines will "
                         "be dialed to prevent performance issues.")
                          .arg(m_filePath));
    return true;
}

void PersonalDialer::populateList()
{
    m_pendingNumbers.clear();
    m_pendingIdentifiers.clear();
    QSqlDatabase db = appDatabase();
    if (!db.isOpen())
        return;
    // Rows come back in the order they were inserted, the file's order.
    QTaveloSqlQuery pending(db);
    if (pending.exec(QStringLiteral("SELECT number,identifier FROM personal_dialer WHERE status IS NULL ORDER BY rowid"))) {
        while (pending.next()) {
            const QString number = pending.value(0).toString().trimmed();
            if (number.isEmpty())
                continue;
            m_pendingNumbers.append(number);
            // Filled only when an identifier column is chosen. The identifier list is therefore
            // either empty or runs parallel to the numbers, and an empty identifier must still be
            // appended to keep the indexes equal.
            if (m_identifierColumn >= 1)
                m_pendingIdentifiers.append(pending.value(1).toString().trimmed());
        }
    }
    const auto count = [&db](const QString &sql) {
        QTaveloSqlQuery query(db);
        return query.exec(sql) && query.next() ? query.value(0).toInt() : 0;
    };
    // In SQL a comparison with NULL is not true, so pending rows need the extra condition to be
    // counted. The next query leaves it out for the same reason and gets only rows with a result.
    // A header, three pending and two finished entries give a total of 5 and 2 completed.
    m_total = count(QStringLiteral("SELECT COUNT(*) FROM personal_dialer WHERE status!=-1 OR status IS NULL"));
    m_completed = count(QStringLiteral("SELECT COUNT(*) FROM personal_dialer WHERE status!=-1"));
}

void PersonalDialer::SaveResults()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save File"), QString(), tr(kFileFilter));
    if (path.isEmpty())
        return;
    const auto notify = [](const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon) {
        if (g_pMainWindow)
            g_pMainWindow->showTrayIconMessage(title, text, QString(), 5000, icon);
    };
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        notify(tr("Save failed"), tr("Unable to open file for writing"), QSystemTrayIcon::Warning);
        return;
    }
    QSqlDatabase db = appDatabase();
    if (!db.isOpen()) {
        notify(tr("Save failed"), tr("Unexpected database error"), QSystemTrayIcon::Warning);
        return;
    }
    QTextStream out(&file);
    // Set explicitly because the stream would otherwise use the system's encoding. The lines were
    // read as UTF-8, so names come back out unchanged.
    out.setCodec("UTF-8");
    QTaveloSqlQuery rows(db);
    if (rows.exec(QStringLiteral("SELECT csvinfo,status,datetime,duration,other FROM personal_dialer ORDER BY rowid"))) {
        while (rows.next()) {
            QString line = rows.value(0).toString();
            // The results are appended to the original text, so a line break kept in it would push
            // them onto a line of their own.
            line.remove(QStringLiteral("\r\n"));
            line.remove(QLatin1Char('\n'));
            const QVariant status = rows.value(1);
            // The NULL test is needed because toInt() turns NULL into 0, which is
            // StatusNotAnswered, and numbers never called would be exported as unanswered.
            // "Ann,5551234" answered for 75 seconds becomes the same text followed by "Answered",
            // the local time and "00:01:15".
            if (!status.isNull() && status.toInt() != StatusHeader) {
                const int value = status.toInt();
                // The result words are part of the file format: not translated.
                line += QStringLiteral(", ") + QLatin1String(value == StatusFailed     ? "Failed"
                                                             : value == StatusAnswered ? "Answered"
                                                                                       : "Not Answered");
            }
            if (!rows.value(2).isNull())
                line += QStringLiteral(", ") + QDateTime::fromSecsSinceEpoch(rows.value(2).toLongLong())
                                                   .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (!rows.value(3).isNull())
                line += QStringLiteral(", ") + FormatDuration(rows.value(3).toLongLong());
            if (!rows.value(4).isNull() && !rows.value(4).toString().isEmpty())
                line += QStringLiteral(", ") + rows.value(4).toString();
            out << line << '\n';
        }
    }
    // The stream holds text in its own buffer, which has to reach the file before it is closed.
    out.flush();
    file.close();
    notify(tr("Success"), tr("Data saved to: %1").arg(path), QSystemTrayIcon::Information);
}
