// Print to file runs the rendering filter's job path in process: the file holds what the
// queue's filter writes for the same pages sent as raster with the printer description's
// settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <cstdio>
#include <fstream>

#include "designer/editor/print/PrnFilePrintBackend.h"
#include "designer/editor/print/RasterPageWriter.h"
#include "tests/support/TempRoot.h"

// POSIX leaves the declaration of environ to the program; RunFilter passes it on so that the child
// gets this process's environment.
extern char** environ;

namespace brisquel::designer {
namespace {

// Gives an empty vector when the file cannot be opened, so callers must check the size before
// comparing.
std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ssize_t WriteToFile(void* context, unsigned char* bytes, size_t length) {
    return static_cast<ssize_t>(std::fwrite(bytes, 1, length, static_cast<std::FILE*>(context)));
}

// The filter as the scheduler runs it, the raster on standard input; its exit status.
int RunFilter(const std::filesystem::path& raster, const std::filesystem::path& stream) {
    const std::string filter = (test::BuildDir() / "bin/rastertoqovas").string();
    // A CUPS filter receives job id, user, title, copies and options after its own name; with no
    // file name following, it reads standard input.
    std::vector<std::string> args = {filter, "1", "user", "label", "1", ""};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change until the spawn; the list has
    // to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, raster.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stream.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, filter.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. Both a failed start and an end by signal come
    // out as -1, apart from any exit status.
    if (started != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PrnFileTest, APrintToFileIsWhatTheFilterPrintsForTheSameRaster) {
    test::TempRoot root;
    ::unsetenv("PRINTER");
    ::unsetenv("CONTENT_TYPE");
    QImage page(1200, 240, QImage::Format_RGB888);
    page.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is handed to the backend.
        QPainter painter(&page);
        QLinearGradient gradient(0, 0, 1200, 0);
        gradient.setColorAt(0, QColor(20, 90, 200));
        gradient.setColorAt(1, QColor(220, 40, 30));
        painter.fillRect(QRect(100, 40, 1000, 160), gradient);
    }
    PrnFilePrintBackend backend(root / "label.prn");
    std::string error;
    const auto device = backend.OpenPrinter("Disc", &error);
    ASSERT_TRUE(device);
    ASSERT_EQ(backend.StartDocument(*device, PrintDocument{"label", 2, 0.4}, &error), 1) << error;
    ASSERT_TRUE(backend.WritePage(page, &error)) << error;
    ASSERT_TRUE(backend.WritePage(page, &error)) << error;
    ASSERT_TRUE(backend.EndDocument(&error)) << error;

    const auto ppd = test::BuildDir() / "share/ppd/brisquel/qovas.ppd";
    ASSERT_TRUE(std::filesystem::exists(ppd));
    std::FILE* raster = std::fopen((root / "label.ras").c_str(), "wb");
    ASSERT_NE(raster, nullptr);
    {
        // The writer keeps the FILE pointer as its callback context, so it has to be destroyed
        // before fclose.
        RasterPageWriter writer(&WriteToFile, raster, RasterHeaderFromPpd(ppd, {}));
        ASSERT_TRUE(writer.WritePage(page, device->dpiX, device->dpiY, &error)) << error;
        ASSERT_TRUE(writer.WritePage(page, device->dpiX, device->dpiY, &error)) << error;
    }
    std::fclose(raster);
    ASSERT_EQ(RunFilter(root / "label.ras", root / "filter.prn"), 0);

    const auto file = Bytes(root / "label.prn");
    // The lower bound stops two empty or missing files from passing as equal.
    EXPECT_GT(file.size(), 1000u);
    // Comparing inside EXPECT_TRUE keeps a failure message to the two sizes instead of dumping the
    // bytes.
    EXPECT_TRUE(file == Bytes(root / "filter.prn"))
        << file.size() << " bytes against " << Bytes(root / "filter.prn").size();
}

}  // namespace
}  // namespace brisquel::designer
