#pragma once

#include <cstdint>

#include "driver/core/Output_Writer.h"

// The job block that the rendering plug-in owns (zero-filled per document) and passes to
// every export of libqovasdic.so. "Caller" fields are filled before the call that reads them;
// the core hangs its objects on the block and writes its results back into it. All calls
// for one block come from one thread; different blocks may be driven from different threads.
extern "C" {

typedef struct IPC_Block {
    void* Printer;                // core: the printer object
    void* Job;                    // core: the print job object
    void* Cached_Image;           // core: the current page's band image
    const uint8_t* Color_Tables;  // core: the colour-table block; loaded only while null
    uint32_t Tables_Flag;         // not used by the core
    void* Color_Data_Module;      // core: the loaded colour-data file
    const Output_Writer* Writer;  // caller: where the printer command stream goes
    const uint8_t* Image_Data;    // caller: first byte of this call's rows (R, G, B per pixel)
    uint32_t Height;              // caller: rows in this call
    uint32_t Length;              // caller: pixels per row
    uint32_t Padded_Row_Length;   // caller: bytes from one row to the next
    uint32_t X_Start_Pos;         // caller: page column of the first pixel (low 16 bits used)
    uint32_t Y_Start_Pos;         // caller: page row of the first row
    uint32_t Quality_Code;        // caller: 1 Draft, 2 Normal, 3 Presentation, 4 Best
    uint32_t Job_Id;              // core, then caller
    uint32_t Paper_Size_Code;
    uint32_t Media_Type_Code;    // 1 to 6
    uint32_t Media_Source_Code;  // 2 manual, 4 tray 2, else tray 1
    uint32_t Inkset_Code;        // 0 black, 1 CMY, 2 CMYK, 3 CMYKcm; the core may rewrite it
    uint32_t Color_Format_Code;
    uint32_t Algorithm_Code;
    uint32_t Top_Margin;  // printable area, device pixels at the input resolution
    uint32_t Left_Margin;
    uint32_t Right_Margin;
    uint32_t Bottom_Margin;
    uint32_t Document_Type_Code;      // 0 PHOTO, 1 GRAPHIC, 2 BUSINESS
    uint32_t Core_Printer_Id;         // printer model 0 to 4
    uint32_t Ink_Usage[6];            // core: dot counts of the last page: C, M, Y, K, light m, light c
    const uint8_t* Alignment_Values;  // caller: 7 bytes
    const char* Color_Data_Path;      // caller: path of the colour-data file (clrN.ctb)
    uint32_t Job_Aborted;             // caller: 1 when cancelled
    uint32_t Edge_Detect;             // caller
    uint8_t Continuous_Feed;          // caller
    uint8_t Scaled_Image;             // caller: 1 prints the page 2 mm larger on every side
} IPC_Block;

#define QOVASDIC_EXPORT __attribute__((visibility("default")))

QOVASDIC_EXPORT bool IPCcreate_printer(IPC_Block* block);
QOVASDIC_EXPORT void IPCdestroy_printer(IPC_Block* block);
QOVASDIC_EXPORT bool IPCsend_rgb_image(IPC_Block* block);
QOVASDIC_EXPORT bool IPCend_job(IPC_Block* block);
QOVASDIC_EXPORT bool IPCend_page(IPC_Block* block);
QOVASDIC_EXPORT bool IPCcreate_job(IPC_Block* block);
QOVASDIC_EXPORT bool IPCstart_page(IPC_Block* block);
QOVASDIC_EXPORT bool IPCstart_cart_install(IPC_Block* block);
QOVASDIC_EXPORT bool IPCend_cart_install(IPC_Block* block);
}
