/*
 * Passes the command line to RunTrundlebay and returns its exit code.
 */
#include "jobmanager/app/RunTrundlebay.h"

int main(int argc, char** argv) {
    return brisquel::jobmanager::RunTrundlebay(argc, argv);
}
