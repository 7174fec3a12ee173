/*
 * Enforces the order of a print job: Create_Job, then for each page Start_Page, any number of
 * Send_Band calls and End_Page, and finally End_Job. Each operation checks the job id or state
 * before it forwards work to the printer or the band renderer, and the state advances only when
 * the checks pass and, for starts and bands, the callee reports 0. The trace section is written
 * after the decision, so refused calls show up in the trace too.
 */
#include "driver/core/Print_Job.h"

#include <ctime>
#include <new>

#include "driver/core/Band_Image.h"
#include "driver/core/Inkjet_Printer.h"

namespace brisquel::core {

namespace {
// std::clock counts processor time, not time of day, and the cast keeps 32 bits of it, so a stamp
// means something only as a difference from another one nearby.
int32_t Stamp() {
    return static_cast<int32_t>(std::clock());
}
}  // namespace

Print_Job::Print_Job(Inkjet_Printer& printer) : printer_(printer) {
    try {
        renderer_ = std::make_unique<Band_Renderer>(printer);
    } catch (const std::bad_alloc&) {
        // Running out of memory does not fail construction. Create_Job can still succeed, and the
        // lack of a renderer is reported by Start_Page as 4.
        renderer_.reset();
    }
}

Print_Job::~Print_Job() = default;

uint32_t Print_Job::Create_Job(const Output_Writer* writer, uint32_t* jobId, Print_Quality quality,
                               Document_Type documentType) {
    const int32_t start = Stamp();
    uint32_t result = 0;
    // A new job may follow an ended one on the same object, but not one that is still open.
    if (state_ != Created && state_ != Job_Ended) {
        // An open job stays as it is, and so does the caller's id of it: a refused start
        // never touches the id.
        result = 2;
    } else {
        switch (printer_.Start_Doc(writer, quality, documentType)) {
            case 0:
                state_ = Job_Started;
                // Ids run 9999, 10000, 1, so the initial 0 is never handed out as a job's id.
                jobId_ = jobId_ < 10000 ? jobId_ + 1 : 1;
                if (jobId) *jobId = jobId_;
                // Kept for the whole job, because Start_Page takes no quality of its own and
                // passes this one to the renderer.
                quality_ = quality;
                break;
            case 2:
                result = 3;
                break;
            default:
                result = 1;
                break;
        }
    }
    Trace_Monitor& m = printer_.Core_Monitor();
    if (m.On()) {
        m.Begin_Section("Print_Job::Create_Job");
        m.Write_Enum("Print_Quality", static_cast<int32_t>(quality), Quality_Name(quality));
        m.Write_Enum("Print_Shingle", static_cast<int32_t>(documentType), Document_Type_Name(documentType));
        m.Write_Int("StartStamp", start);
        m.Write_Int("EndStamp", Stamp());
        m.End_Section();
    }
    return result;
}

uint32_t Print_Job::Start_Page(uint32_t jobId, Document_Type documentType, Halftone_Algorithm algorithm) {
    const int32_t start = Stamp();
    uint32_t result = 0;
    // The id is tested before the state, so a wrong id gives 3 even when the call is also out of
    // order. A failed start leaves the state alone, and the caller can try the page again or end
    // the job.
    if (jobId != jobId_)
        result = 3;
    else if (state_ != Job_Started && state_ != Page_Ended)
        result = 2;
    else if (!renderer_)
        result = 4;
    else if (renderer_->Start_Page(quality_, documentType, algorithm) == 0)
        state_ = Page_Started;
    else
        result = 1;
    Trace_Monitor& m = printer_.Core_Monitor();
    if (m.On()) {
        m.Begin_Section("Print_Job::Start_Page");
        m.Write_Enum("htalgorithm_selection", static_cast<int32_t>(algorithm), Algorithm_Name(algorithm));
        m.Write_Int("StartStamp", start);
        m.Write_Int("EndStamp", Stamp());
        m.Write_Int("Monitor", Stamp());
        m.End_Section();
    }
    return result;
}

uint32_t Print_Job::Send_Band(uint32_t jobId, Band_Image& image, uint32_t x, uint32_t y) {
    const int32_t start = Stamp();
    uint32_t result = 0;
    if (jobId != jobId_) {
        result = 3;
    } else if (state_ != Page_Started && state_ != Band_Sent) {
        result = 2;
    } else if (!renderer_) {
        result = 4;
    } else {
        // The renderer's codes 1 and 3 become 5 and 6, and any other non-zero code becomes 7. A
        // failed band leaves the state as it was, so another band or End_Page is still accepted.
        switch (renderer_->Send_Band(x, y, image)) {
            case 0:
                state_ = Band_Sent;
                break;
            case 1:
                result = 5;
                break;
            case 3:
                result = 6;
                break;
            default:
                result = 7;
                break;
        }
    }
    Trace_Monitor& m = printer_.Core_Monitor();
    if (m.On()) {
        m.Begin_Section("Print_Job::Send_Band");
        m.Write_Dword("X_Start_Pos", x);
        m.Write_Dword("Y_Start_Pos", y);
        image.Dump(m);
        m.Write_Int("StartStamp", start);
        m.Write_Int("EndStamp", Stamp());
        m.Write_Int("Monitor", Stamp());
        m.End_Section();
    }
    return result;
}

uint32_t Print_Job::End_Page(uint32_t jobId) {
    const int32_t start = Stamp();
    uint32_t result = 0;
    if (jobId != jobId_) {
        result = 2;
    } else if (state_ != Page_Started && state_ != Band_Sent) {
        result = 1;
    } else if (!renderer_) {
        result = 3;
    } else {
        // The state changes before the renderer finishes the page, and no result is taken from it,
        // so a second End_Page for the same page is refused with 1.
        state_ = Page_Ended;
        renderer_->End_Page();
    }
    Trace_Monitor& m = printer_.Core_Monitor();
    if (m.On()) {
        m.Begin_Section("Print_Job::End_Page");
        m.Write_Int("StartStamp", start);
        m.Write_Int("EndStamp", Stamp());
        m.End_Section();
    }
    return result;
}

uint32_t Print_Job::End_Job(uint32_t jobId) {
    const int32_t start = Stamp();
    uint32_t result = 0;
    if (jobId != jobId_) {
        // Job_Started is accepted here, so a job without pages can be ended; an open page has to
        // go through End_Page first.
        result = 2;
    } else if (state_ != Job_Started && state_ != Page_Ended) {
        result = 1;
    } else {
        state_ = Job_Ended;
        printer_.End_Doc();
    }
    Trace_Monitor& m = printer_.Core_Monitor();
    if (m.On()) {
        m.Begin_Section("Print_Job::End_Job");
        m.Write_Int("StartStamp", start);
        m.Write_Int("EndStamp", Stamp());
        m.End_Section();
    }
    return result;
}

}  // namespace brisquel::core
