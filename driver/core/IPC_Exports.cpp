// The exports of libqovasdic.so: each takes the job block, translates the caller's codes,
// drives the printer and job objects hung on it and reduces every failure, including an
// exception from a constructor, to a false result.
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "driver/core/Code_Translation.h"
#include "driver/core/Color_Table_Block.h"
#include "driver/core/IPC_Block.h"
#include "driver/core/Inkjet_Printer.h"
#include "driver/core/Print_Job.h"
#include "driver/core/RGB_Image_32.h"
#include "driver/core/Trace_Config.h"

using namespace brisquel::core;

namespace {

// Size of the caller's path buffer, final zero included: the longest path accepted has 259
// characters.
constexpr size_t kColorDataPathBytes = 260;

// IPCcreate_printer sets Printer and Job together and IPCdestroy_printer clears both, so an export
// that finds Job set may use Printer without a test of its own.
Inkjet_Printer* Printer_Of(IPC_Block* b) {
    return static_cast<Inkjet_Printer*>(b->Printer);
}
Print_Job* Job_Of(IPC_Block* b) {
    return static_cast<Print_Job*>(b->Job);
}
Color_Data_File* Data_Of(IPC_Block* b) {
    return static_cast<Color_Data_File*>(b->Color_Data_Module);
}

// Needs all seven bytes behind Alignment_Values. With a null pointer the printer keeps the values
// it has, at first its own defaults.
void Apply_Alignment(IPC_Block* b) {
    if (!b->Alignment_Values || !b->Printer) return;
    const uint8_t* a = b->Alignment_Values;
    Printer_Of(b)->Set_Alignment_Adjustment_Values(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

// On paper size 32 the four- and six-ink sets print as CMY; the block keeps the change.
void Apply_Inkset(IPC_Block* b) {
    // The rewritten code also steers IPCend_page: code 2 on size 32 becomes 1, so only three
    // counts are copied there. Later pages stay CMY until the caller sets Inkset_Code again.
    if (b->Paper_Size_Code == 32 && (b->Inkset_Code == 2 || b->Inkset_Code == 3)) b->Inkset_Code = 1;
    Printer_Of(b)->Cart().Set_Inkset(Translate_Inkset(b->Inkset_Code));
}

// Keeps exceptions derived from std::exception from crossing the C interface by turning them into
// false.
template <typename F>
bool Guarded(F&& f) {
    try {
        return f();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

extern "C" {

// Builds from the bottom up: colour data, then the printer that reads it, then the job that refers
// to the printer.
bool IPCcreate_printer(IPC_Block* b) {
    if (!b) return false;
    return Guarded([&] {
        // Objects already on the block belong to a running job: refuse rather than lose them.
        if (b->Printer || b->Job) return false;
        if (!b->Color_Tables) {
            // The path lives in the caller's 260-byte buffer: never read past it.
            if (!b->Color_Data_Path) return false;
            const size_t length = strnlen(b->Color_Data_Path, kColorDataPathBytes);
            if (length == kColorDataPathBytes) return false;
            const std::string path(b->Color_Data_Path, length);
            std::unique_ptr<Color_Data_File> file = Color_Data_File::Load(path.c_str());
            if (!file) return false;
            // The table pointer is only good while the file object lives, so the file is hung on
            // the block as well and both fields are cleared together.
            b->Color_Tables = file->Bytes().data();
            b->Color_Data_Module = file.release();
        }
        const Color_Data_File* data = Data_Of(b);
        if (!data) return false;  // tables without the file they came from: no bounds known
        std::unique_ptr<Inkjet_Printer> printer;
        // A failure here leaves the loaded colour data on the block. A second attempt uses it
        // again, and IPCdestroy_printer deletes it.
        try {
            printer = std::make_unique<Inkjet_Printer>(data->Bytes(), Load_Trace_Config());
        } catch (const std::exception&) {
            b->Printer = nullptr;
            return false;
        }
        printer->Set_Model(Translate_Printer_Model(b->Core_Printer_Id));
        auto job = std::make_unique<Print_Job>(*printer);
        // The block gets both pointers only after both objects exist. If the Print_Job constructor
        // throws, the smart pointer deletes the printer and both fields stay null.
        b->Printer = printer.release();
        b->Job = job.release();
        return true;
    });
}

// Works after a create that failed halfway too: deleting null does nothing, and each field is
// cleared, so a second call finds nothing to delete.
void IPCdestroy_printer(IPC_Block* b) {
    if (!b) return;
    // The job and the image read the printer and the tables: delete them first.
    delete static_cast<RGB_Image_32*>(b->Cached_Image);
    b->Cached_Image = nullptr;
    delete Job_Of(b);
    b->Job = nullptr;
    delete Printer_Of(b);
    b->Printer = nullptr;
    if (b->Color_Tables) {
        delete Data_Of(b);
        b->Color_Data_Module = nullptr;
        b->Color_Tables = nullptr;
    }
}

// Hands the settings to the printer before Create_Job, because Inkjet_Printer::Start_Doc copies
// alignment, ink set and edge detection into the formatter record.
bool IPCcreate_job(IPC_Block* b) {
    if (!b) return false;
    return Guarded([&] {
        const Print_Quality quality = Translate_Quality(b->Quality_Code);
        const Document_Type type = Translate_Document_Type(b->Document_Type_Code);
        if (!b->Job) return false;
        Inkjet_Printer* printer = Printer_Of(b);
        Apply_Alignment(b);
        Apply_Inkset(b);
        printer->Set_Edge_Detect(b->Edge_Detect != 0);
        return Job_Of(b)->Create_Job(b->Writer, &b->Job_Id, quality, type) == 0;
    });
}

// Refreshes everything that may change from page to page before the job starts the page. Quality
// is not among it: the one given to IPCcreate_job holds for the whole job.
bool IPCstart_page(IPC_Block* b) {
    if (!b) return false;
    return Guarded([&] {
        if (!b->Job) return false;
        const Document_Type type = Translate_Document_Type(b->Document_Type_Code);
        Inkjet_Printer* printer = Printer_Of(b);
        Apply_Alignment(b);
        Media_Info& media = printer->Media();
        media.set_Size(Translate_Paper_Size(b->Paper_Size_Code));
        media.set_Source(Translate_Media_Source(b->Media_Source_Code));
        media.set_Type(Translate_Media_Type(b->Media_Type_Code));
        Apply_Inkset(b);
        // Passed on unchanged; Inkjet_Printer::Start_Page takes the scaled path only for the value
        // 1.
        printer->Set_Scaled_Page(b->Scaled_Image);
        media.set_top_margin(b->Top_Margin);
        media.set_left_margin(b->Left_Margin);
        media.set_bottom_margin(b->Bottom_Margin);
        media.set_right_margin(b->Right_Margin);
        // Only 1 switches this on, whereas any non-zero Edge_Detect counts as on.
        printer->Set_Continuous_Feed(b->Continuous_Feed == 1);
        return Job_Of(b)->Start_Page(b->Job_Id, type, Translate_Algorithm(b->Algorithm_Code)) == 0;
    });
}

bool IPCsend_rgb_image(IPC_Block* b) {
    if (!b) return false;
    return Guarded([&] {
        if (!b->Job) return false;
        // The first band of a page makes the image, later bands point it at their own rows, and
        // IPCend_page deletes it. It is on the block before Send_Band runs, so a failing band does
        // not lose it.
        auto* image = static_cast<RGB_Image_32*>(b->Cached_Image);
        if (!image) {
            image = new RGB_Image_32(b->Height, b->Length, b->Padded_Row_Length, b->Image_Data);
            b->Cached_Image = image;
        } else {
            image->Repoint(b->Height, b->Length, b->Padded_Row_Length, b->Image_Data);
        }
        image->Set_Color_Format(Translate_Color_Format(b->Color_Format_Code));
        return Job_Of(b)->Send_Band(b->Job_Id, *image, b->X_Start_Pos, b->Y_Start_Pos) == 0;
    });
}

bool IPCend_page(IPC_Block* b) {
    if (!b) return false;
    return Guarded([&] {
        // The image is deleted even when the page fails to end, so the next page starts with a new
        // one. Ink_Usage is then left untouched.
        const bool ended = b->Job && Job_Of(b)->End_Page(b->Job_Id) == 0;
        delete static_cast<RGB_Image_32*>(b->Cached_Image);
        b->Cached_Image = nullptr;
        if (!ended) return false;
        const auto& c = Printer_Of(b)->Dot_Counters();
        // Only the entries of the ink set are written: after a black page just entry 3 is new and
        // the others keep their old numbers. If the printer itself fell back to CMY at page start,
        // code 2 still copies four counts and K is 0.
        switch (b->Inkset_Code) {
            case 0:
                b->Ink_Usage[3] = c[3];
                break;
            case 1:
                b->Ink_Usage[0] = c[0];
                b->Ink_Usage[1] = c[1];
                b->Ink_Usage[2] = c[2];
                break;
            case 2:
            case 3:
                for (int i = 0; i < 4; ++i) b->Ink_Usage[i] = c[i];
                // With 4 dots of light cyan and 5 of light magenta, c[4] is 4 and c[5] is 5, so
                // Ink_Usage[4] becomes 5 and Ink_Usage[5] becomes 4.
                if (b->Inkset_Code == 3) {
                    // Crossed on purpose: the plug-in reads word 5 as light magenta and word 6
                    // as light cyan.
                    b->Ink_Usage[4] = c[5];
                    b->Ink_Usage[5] = c[4];
                }
                break;
            default:
                break;
        }
        return true;
    });
}

bool IPCend_job(IPC_Block* b) {
    if (!b) return false;
    return Guarded([&] {
        if (!b->Job) return false;
        // Must come before End_Job: Inkjet_Printer::End_Doc copies the flag into the record just
        // ahead of FCEndDoc.
        Printer_Of(b)->Set_Job_Aborted_Flag(b->Job_Aborted);
        return Job_Of(b)->End_Job(b->Job_Id) == 0;
    });
}

// Opens an ordinary print job, so IPCcreate_printer must have succeeded before.
bool IPCstart_cart_install(IPC_Block* b) {
    // The cartridge-install hook does nothing.
    return IPCcreate_job(b);
}

// Ends the job like any other, including the Job_Aborted flag.
bool IPCend_cart_install(IPC_Block* b) {
    return IPCend_job(b);
}

}  // extern "C"
