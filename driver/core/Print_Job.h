#pragma once

#include <cstdint>
#include <memory>

#include "driver/core/Band_Renderer.h"
#include "driver/core/CoreTypes.h"
#include "driver/core/Output_Writer.h"

namespace brisquel::core {

class Band_Image;
class Inkjet_Printer;

// The job's state machine: which export may run when, and the job ids (1 to 10000, then 1
// again). Every operation returns 0 for success or a small refusal code.
class Print_Job {
public:
    enum State : uint32_t {
        Created = 0,
        Job_Started = 1,
        Page_Started = 2,
        Band_Sent = 3,
        Page_Ended = 4,
        Job_Ended = 5
    };

    explicit Print_Job(Inkjet_Printer& printer);
    ~Print_Job();

    // 0 ok, 1 formatter refused, 2 wrong state, 3 quality not allowed. The caller's id is
    // written only when the job starts.
    uint32_t Create_Job(const Output_Writer* writer, uint32_t* jobId, Print_Quality quality,
                        Document_Type documentType);
    // 0 ok, 1 page set-up failed, 2 wrong state, 3 wrong job id, 4 no renderer.
    uint32_t Start_Page(uint32_t jobId, Document_Type documentType, Halftone_Algorithm algorithm);
    // 0 ok, 2 wrong state, 3 wrong job id, 4 no renderer, 5 rows out of order, 6 colour set-up
    // failed, 7 band without rows.
    uint32_t Send_Band(uint32_t jobId, Band_Image& image, uint32_t x, uint32_t y);
    // 0 ok, 1 wrong state, 2 wrong job id, 3 no renderer.
    uint32_t End_Page(uint32_t jobId);
    // 0 ok, 1 wrong state, 2 wrong job id.
    uint32_t End_Job(uint32_t jobId);

    uint32_t Job_Id() const { return jobId_; }
    State Get_State() const { return state_; }
    const Band_Renderer* Renderer() const { return renderer_.get(); }

private:
    std::unique_ptr<Band_Renderer> renderer_;
    Inkjet_Printer& printer_;
    uint32_t jobId_ = 0;
    State state_ = Created;
    Print_Quality quality_ = Normal;
};

}  // namespace brisquel::core
