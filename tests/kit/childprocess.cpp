#include "tests/kit/childprocess.h"

// Qt
#include <QProcess>

namespace testkit {

void StopChildProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace testkit
