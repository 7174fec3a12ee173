#pragma once

#include "driver/core/IPC_Block.h"

// The imaging core's exports that the job path calls, as a table: the filter uses the real
// ones, tests put recorders in between.
namespace brisquel::driver {

struct CoreCalls {
    bool (*createPrinter)(IPC_Block*) = &IPCcreate_printer;
    bool (*createJob)(IPC_Block*) = &IPCcreate_job;
    bool (*startPage)(IPC_Block*) = &IPCstart_page;
    bool (*sendRgbImage)(IPC_Block*) = &IPCsend_rgb_image;
    bool (*endPage)(IPC_Block*) = &IPCend_page;
    bool (*endJob)(IPC_Block*) = &IPCend_job;
    void (*destroyPrinter)(IPC_Block*) = &IPCdestroy_printer;
};

}  // namespace brisquel::driver
