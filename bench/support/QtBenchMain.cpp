// main() of the benchmark programs that need widgets: the application lives here and ends
// before the program's static objects. One held in a static of the benchmark ended after Qt's
// own globals and crashed the program at exit.
#include <QApplication>

#include "bench/support/RunBenchmarks.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QApplication app(appArgc, argv);
    return brisquel::bench::RunBenchmarks(argc, argv);
}
