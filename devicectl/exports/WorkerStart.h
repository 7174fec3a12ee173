#pragma once

namespace rondelinectrl {

// What a worker frame did with a start request.
enum class WorkerStart {
    Started,         // a new worker runs the operation
    Refused,         // the caller answered 0 to the start event; nothing was installed
    AlreadyRunning,  // a worker of the object still runs; the record was installed, nothing started
};

const char* toString(WorkerStart start);

}  // namespace rondelinectrl
