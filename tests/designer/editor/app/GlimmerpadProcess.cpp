/*
 * Runs a child program through QProcess and gathers its exit state and output for the tests.
 * RunProgram joins StartProgram and Finish for the blocking case. A caller that must act while the
 * program runs calls the two itself, with Finish last, because it waits for the end before it
 * reads both outputs.
 */
#include "tests/designer/editor/app/GlimmerpadProcess.h"

namespace brisquel::test {

QProcessEnvironment HeadlessEnvironment(const std::string& cupsServer) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well, since the test program may have set it to offscreen for itself
    // and the child would inherit that.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("CUPS_SERVER", QString::fromStdString(cupsServer));
    return env;
}

void StartProgram(QProcess& process, const std::filesystem::path& program,
                  const std::vector<std::string>& arguments, const std::string& cupsServer) {
    QStringList list;
    for (const auto& a : arguments) list << QString::fromStdString(a);
    process.setProcessEnvironment(HeadlessEnvironment(cupsServer));
    process.start(QString::fromStdString(program.string()), list);
}

ProcessResult Finish(QProcess& process, int timeoutMs) {
    ProcessResult result;
    if (process.error() == QProcess::FailedToStart) {
        result.exitCode = -2;
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // A run that outlasts timeoutMs is killed. The second wait collects the dead process, so
        // exitStatus no longer reads as a normal exit.
        process.kill();
        process.waitForFinished();
    }
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

ProcessResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::string& cupsServer, int timeoutMs) {
    QProcess process;
    StartProgram(process, program, arguments, cupsServer);
    return Finish(process, timeoutMs);
}

}  // namespace brisquel::test
