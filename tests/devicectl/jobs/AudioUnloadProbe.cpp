// Loads the device library, starts an audio conversion and unloads the library while the
// conversion runs. Exit code 0 when the unload stopped the conversion and nothing was
// reported after it; any other code names the step that failed.
//
//   devicectl_audio_unload_probe <library> <audio file>

#include <dlfcn.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "devicectl/exports/ExportCatalogue.h"

namespace {

struct Listener {
    std::atomic<int> reports{0};
    std::uint32_t OnRobot(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uintptr_t) {
        ++reports;
        // A slow listener keeps the conversion running long enough to be caught by the unload.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 1;
    }
};

int SampleRate(const char* file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file, SFM_READ, &info);
    if (sound == nullptr) return 0;
    sf_close(sound);
    return info.samplerate;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int rateBefore = SampleRate(argv[2]);
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 3;
    }
    auto* process = reinterpret_cast<decltype(&dllProcessAudioFile)>(::dlsym(library, "dllProcessAudioFile"));
    if (process == nullptr) return 4;
    Listener listener;
    process(0, 7, argv[2], 0, rondelinectrl::MakeRobotCallback<&Listener::OnRobot>(listener));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (listener.reports.load() < 2) {
        if (std::chrono::steady_clock::now() > end) return 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (::dlclose(library) != 0) return 6;
    const int atUnload = listener.reports.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (listener.reports.load() != atUnload) return 7;
    // Stopped halfway: the file is as it was.
    if (SampleRate(argv[2]) != rateBefore) return 8;
    return 0;
}
