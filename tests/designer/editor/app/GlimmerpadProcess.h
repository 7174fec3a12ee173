#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QProcess>

namespace brisquel::test {

// One run of a program as another program starts it: no display of any kind in its
// environment, the scheduler given by `cupsServer`.
struct ProcessResult {
    int exitCode = -1;  // -2: the program could not be started
    bool crashed = false;
    std::string out, err;
};

QProcessEnvironment HeadlessEnvironment(const std::string& cupsServer);
ProcessResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::string& cupsServer, int timeoutMs = 60000);
// Starts the program without waiting (the caller waits and reads it).
void StartProgram(QProcess& process, const std::filesystem::path& program,
                  const std::vector<std::string>& arguments, const std::string& cupsServer);
ProcessResult Finish(QProcess& process, int timeoutMs = 60000);

}  // namespace brisquel::test
