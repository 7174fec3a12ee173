/*
 * Test doubles for the job run: a row queue, a settings map, a task sink and access to the fake
 * device library. The queue takes no lock, while the settings and the sink guard their state with
 * a mutex because worker threads may use them. Work handed to the sink runs only inside PumpUntil,
 * on the thread that calls it, so a test decides when posted tasks touch the queue and the dialog
 * fake.
 */
#include "tests/jobmanager/run/RunFakes.h"

#include <dlfcn.h>

#include <variant>

#include "jobmanager/run/QueueRowRules.h"

namespace brisquel::jobmanager::test {

// Stores a copy of job on the heap, so the returned pointer still names the same record after rows
// are added or moved.
JobRecord* FakeQueue::Append(const JobRecord& job, bool checked) {
    Row row;
    row.checked = checked;
    row.record = std::make_unique<JobRecord>(job);
    rows_.push_back(std::move(row));
    return rows_.back().record.get();
}

void FakeQueue::AppendWithoutRecord(bool checked) {
    Row row;
    row.checked = checked;
    rows_.push_back(std::move(row));
}

std::vector<int> FakeQueue::Quantities() const {
    std::vector<int> quantities;
    // A row without a record shows as -1, which keeps the result aligned with the row indexes.
    for (const Row& row : rows_) quantities.push_back(row.record ? row.record->Quantity : -1);
    return quantities;
}

bool FakeQueue::GetCheck(int row) const {
    return Valid(row) && rows_[static_cast<std::size_t>(row)].checked;
}

void FakeQueue::SetCheck(int row, bool ticked) {
    if (Valid(row)) rows_[static_cast<std::size_t>(row)].checked = ticked;
}

JobRecord* FakeQueue::GetRowData(int row) {
    return Valid(row) ? rows_[static_cast<std::size_t>(row)].record.get() : nullptr;
}

void FakeQueue::SetCell(int row, int column, std::string_view text, std::uint32_t, std::uint32_t) {
    if (Valid(row)) rows_[static_cast<std::size_t>(row)].cells[column] = std::string(text);
}

void FakeQueue::SetProgress(int row) {
    if (!Valid(row)) return;
    rows_[static_cast<std::size_t>(row)].progress = true;
    // RemoveProgress leaves this count alone, so it tells how often progress was shown, even after
    // it is gone.
    ++rows_[static_cast<std::size_t>(row)].progressShown;
}

void FakeQueue::RemoveProgress(int row) {
    if (Valid(row)) rows_[static_cast<std::size_t>(row)].progress = false;
}

bool FakeQueue::MoveRow(int from, int to) {
    if (!Valid(from) || !Valid(to) || !CanMoveRow(from, to, RunningRow())) return false;
    Row moved = std::move(rows_[static_cast<std::size_t>(from)]);
    rows_.erase(rows_.begin() + from);
    // The erase has already shifted the rows, so `to` is the final index: moving 0 to 2 in A B C
    // leaves B C, then gives B C A.
    rows_.insert(rows_.begin() + to, std::move(moved));
    return true;
}

int FakeQueue::RunningRow() const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Without the test of running_, a null running record would match the first row that has
        // no record.
        if (running_ && rows_[i].record.get() == running_) return static_cast<int>(i);
    }
    return -1;
}

// Does no range check: `at` must lie in 0..RowCount(), where RowCount() appends.
void FakeQueue::Insert(int at) {
    Row row;
    row.record = std::make_unique<JobRecord>(NewJobRecord());
    rows_.insert(rows_.begin() + at, std::move(row));
}

std::int32_t MapSettings::ReadInt(std::string_view name, std::int32_t defaultValue) const {
    std::lock_guard guard(mutex_);
    auto found = values_.find(name);
    return found == values_.end() ? defaultValue : found->second;
}

void MapSettings::WriteInt(std::string_view name, std::int32_t value) {
    std::lock_guard guard(mutex_);
    values_[std::string(name)] = value;
}

PumpedSink::~PumpedSink() {
    std::lock_guard guard(mutex_);
    tasks_.clear();
}

void PumpedSink::Post(std::function<void()> task) {
    {
        std::lock_guard guard(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

bool PumpedSink::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard guard(mutex_);
                if (tasks_.empty()) break;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs with the mutex released, since a task may call Post, which locks it again.
            task();
        }
        // Tested before the deadline, so even a zero limit runs what is queued and checks once.
        if (done()) return true;
        std::unique_lock lock(mutex_);
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The short wait makes done() be polled again, as it may depend on a flag that a worker
        // sets without posting.
        posted_.wait_for(lock, std::chrono::milliseconds(2), [this] { return !tasks_.empty(); });
    }
}

// If the library or its entry point can't be found, control_ stays null and operator bool reports
// false.
FakeControl::FakeControl() : handle_(dlopen(FAKE_DEVICE_LIB, RTLD_NOW)) {
    if (handle_) {
        auto entry =
            reinterpret_cast<fakedevicelib::FakeDeviceControl* (*)()>(dlsym(handle_, "FakeDeviceLibControl"));
        control_ = entry ? entry() : nullptr;
    }
    if (control_) control_->Reset();
}

FakeControl::~FakeControl() {
    // Must precede dlclose, because control_ came from the library.
    if (control_) control_->Reset();
    if (handle_) dlclose(handle_);
}

std::int64_t IntArg(const fakedevicelib::FakeCall& call, std::size_t n) {
    const fakedevicelib::FakeArg& arg = call.args.at(n);
    if (const auto* s = std::get_if<std::int64_t>(&arg)) return *s;
    // Large unsigned values wrap: 0xFFFFFFFFFFFFFFFF comes back as -1.
    if (const auto* u = std::get_if<std::uint64_t>(&arg)) return static_cast<std::int64_t>(*u);
    return -999999;
}

}  // namespace brisquel::jobmanager::test
