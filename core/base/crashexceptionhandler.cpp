/*
 * Turns a fatal signal into a small text report on disk and then ends the process through the
 * action that should follow. The constructor does the allocating work up front (path, build line,
 * unwinder, alternate stack), publishes itself in g_active and only then installs the signal
 * actions; the destructor goes the opposite way. On a crash, SignalHandler takes the object from
 * g_active, HandleSignal writes the report and asks the callback, and the answer selects which
 * action is put back before the signal is raised again. g_handling admits one crashing thread.
 */
#include "core/base/crashexceptionhandler.h"

#include "core/base/globals.h"

// Qt
#include <QDir>
#include <QFile>
#include <QUuid>

// C++
#include <atomic>
#include <cerrno>

// POSIX
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

// m_previous and m_installed are indexed in parallel with this table.
const int CrashExceptionHandler::kSignals[CrashExceptionHandler::kSignalCount] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE,
                                                                                  SIGABRT};

namespace {

// The handler runs on this stack, so that a stack overflow can still be reported.
constexpr size_t kAltStackSize = 256 * 1024;
alignas(16) char g_altStack[kAltStackSize];

constexpr int kMaxFrames = 64;

std::atomic<CrashExceptionHandler *> g_active{nullptr};
// Set by the first crashing thread; any later one waits for the process to end.
std::atomic<bool> g_handling{false};
// An atomic built on a lock could hang the handler if the signal interrupted the thread holding
// that lock.
static_assert(std::atomic<CrashExceptionHandler *>::is_always_lock_free, "signal handler needs lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "signal handler needs lock-free atomics");

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

// A fixed line buffer filled without allocation; text beyond its size is cut.
class Line final
{
public:
    void add(const char *text)
    {
        while (*text && m_length < sizeof(m_data))
            m_data[m_length++] = *text++;
    }
    void addNumber(unsigned long long value, unsigned base)
    {
        // Digits come out lowest first and are copied back in reverse: 500 in base 16 yields 4, f,
        // 1 and is added as "1f4". The do-while makes 0 print as "0". A 64-bit value has at most
        // 20 decimal digits, so 32 places are enough for bases 10 and 16.
        char digits[32];
        int count = 0;
        do {
            const unsigned digit = static_cast<unsigned>(value % base);
            digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
            value /= base;
        } while (value != 0 && count < static_cast<int>(sizeof(digits)));
        while (count > 0 && m_length < sizeof(m_data))
            m_data[m_length++] = digits[--count];
    }
    void addSigned(long long value)
    {
        if (value < 0) {
            add("-");
            // Negating in unsigned arithmetic also works for the lowest long long, whose positive
            // value does not fit the signed type; -6 gives 6 here.
            addNumber(0ULL - static_cast<unsigned long long>(value), 10);
        } else {
            addNumber(static_cast<unsigned long long>(value), 10);
        }
    }
    const char *data() const { return m_data; }
    size_t length() const { return m_length; }

private:
    char m_data[256];
    size_t m_length = 0;
};

bool writeAll(int fd, const char *data, size_t length)
{
    // write() may take only part of the data, so the loop goes on with the rest; an interrupted
    // call is repeated.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

void resetToDefault(int sig)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

} // namespace

CrashExceptionHandler::CrashExceptionHandler(const QString &dumpFolder, DumpCallback callback, void *context)
    : m_folder(QFile::encodeName(dumpFolder))
    , m_id(QUuid::createUuid().toByteArray(QUuid::WithoutBraces))
    , m_callback(callback)
    , m_context(context)
{
    // The report is written straight into the folder: it has to exist beforehand.
    QDir().mkpath(dumpFolder);
    m_path = m_folder + '/' + m_id + ".dmp";
    m_buildLine = QByteArray("Tavelo ") + tavelo::kVersion + " build " + QByteArray::number(BUILD_NUMBER) +
                  " revision " + tavelo::kRevision + '\n';
    // Make sure the buffers own their bytes now, not at crash time.
    m_folder.detach();
    m_id.detach();
    m_path.detach();

    // The first backtrace() loads the unwinder, which allocates: do it here.
    void *frames[2];
    ::backtrace(frames, 2);

    stack_t stack = {};
    stack.ss_sp = g_altStack;
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);

    // Published before the actions are installed, so that a signal arriving at once finds the
    // object.
    g_active.store(this);

    struct sigaction action = {};
    action.sa_sigaction = &CrashExceptionHandler::SignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Without this mask a second fault inside the handler would enter it again on the same thread,
    // find g_handling set and pause forever.
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);
    for (int i = 0; i < kSignalCount; ++i)
        m_installed[i] = ::sigaction(kSignals[i], &action, &m_previous[i]) == 0;
}

CrashExceptionHandler::~CrashExceptionHandler()
{
    CrashExceptionHandler *self = this;
    // Cleared only if this object is still the active one; a handler created later stays
    // registered.
    g_active.compare_exchange_strong(self, nullptr);
    RestorePreviousHandlers();
}

QString CrashExceptionHandler::dumpFolder() const
{
    return QFile::decodeName(m_folder);
}

QString CrashExceptionHandler::dumpId() const
{
    return QString::fromLatin1(m_id);
}

QString CrashExceptionHandler::dumpPath() const
{
    return QFile::decodeName(m_path);
}

void CrashExceptionHandler::RestorePreviousHandlers()
{
    for (int i = 0; i < kSignalCount; ++i) {
        if (m_installed[i])
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
        m_installed[i] = false;
    }
}

void CrashExceptionHandler::SignalHandler(int sig, siginfo_t *info, void *ucontext)
{
    Q_UNUSED(ucontext)
    CrashExceptionHandler *handler = g_active.load();
    // Reached, for example, when a signal comes between the destructor's two steps. The raised
    // signal stays blocked until the return and then meets the default action.
    if (!handler) {
        resetToDefault(sig);
        ::raise(sig);
        return;
    }
    if (g_handling.exchange(true)) {
        // Another thread is reporting its crash; it ends the process.
        for (;;)
            ::pause();
    }
    if (handler->HandleSignal(sig, info))
        resetToDefault(sig);
    else
        handler->RestorePreviousHandlers();
    // The signal is blocked while this handler runs: it is delivered again,
    // to the action now in place, as soon as the handler returns.
    ::raise(sig);
}

bool CrashExceptionHandler::HandleSignal(int sig, siginfo_t *info)
{
    const bool succeeded = WriteReport(sig, info);
    // Without a callback, a written report leads to the default action and a failed one to the
    // earlier handlers. With a callback, its answer alone decides.
    if (!m_callback)
        return succeeded;
    return m_callback(m_folder.constData(), m_id.constData(), m_context, succeeded);
}

bool CrashExceptionHandler::WriteReport(int sig, const siginfo_t *info) const
{
    const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    // A read through a null pointer on Linux typically gives "signal 11 (SIGSEGV) code 1 address
    // 0x0".
    Line header;
    header.add("signal ");
    header.addSigned(sig);
    header.add(" (");
    header.add(signalName(sig));
    header.add(") code ");
    header.addSigned(info ? info->si_code : 0);
    header.add(" address 0x");
    header.addNumber(info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0, 16);
    header.add("\n");

    Line process;
    process.add("pid ");
    process.addSigned(::getpid());
    process.add("\nbacktrace:\n");

    bool ok = writeAll(fd, header.data(), header.length()) &&
              writeAll(fd, m_buildLine.constData(), static_cast<size_t>(m_buildLine.size())) &&
              writeAll(fd, process.data(), process.length());
    if (ok) {
        void *frames[kMaxFrames];
        // backtrace_symbols_fd writes straight to the descriptor, where backtrace_symbols would
        // allocate its result.
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
    }
    if (::close(fd) != 0 && errno != EINTR)
        ok = false;
    return ok;
}
