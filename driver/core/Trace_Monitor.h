#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace brisquel::core {

// The switches of one monitor, as its ini section gives them.
struct Trace_Switches {
    bool enable = false;
    std::string filename;    // empty: the monitor's default file name
    uint32_t imageData = 0;  // non-zero adds image and raster-line bytes to the dumps
};

// Encodes bytes three at a time into four characters between ' ' and '_'. A last group of
// one or two bytes is padded with zero bytes so that no byte is dropped.
std::string Encode_Six_Bit(std::span<const uint8_t> bytes);

// A diagnostic trace file of nested sections with "key = value" lines. Off unless Init() was
// given switches that enable it and the file could be created; while off every write does
// nothing. Files go only into the given private folder (created 0700), are created 0600 and
// never through a symbolic link. Not thread-safe: one monitor belongs to one printer object.
class Trace_Monitor {
public:
    virtual ~Trace_Monitor();
    Trace_Monitor(const Trace_Monitor&) = delete;
    Trace_Monitor& operator=(const Trace_Monitor&) = delete;

    void Begin_Section(std::string_view name);
    void Write_Enum(std::string_view key, int32_t number, std::string_view name);
    void Write_Int(std::string_view key, int32_t number);
    void Write_Byte(std::string_view key, uint8_t value) { Write_Int(key, value); }
    void Write_Word(std::string_view key, uint16_t value) { Write_Int(key, value); }
    void Write_Dword(std::string_view key, uint32_t value) { Write_Int(key, static_cast<int32_t>(value)); }
    void Write_Data(std::string_view key, std::span<const uint8_t> bytes);
    void End_Section();

    // Reads the switches and opens the file in `folder`; the file name is the switches'
    // (its last path component only) or the monitor's default. True when the monitor is on.
    bool Init(const Trace_Switches& switches, const std::filesystem::path& folder);

    bool On() const { return file_ != nullptr; }
    uint32_t Image_Data() const { return imageData_; }
    const std::filesystem::path& Path() const { return path_; }

    virtual std::string_view Section_Name() const = 0;
    virtual std::string_view Default_File() const = 0;

protected:
    Trace_Monitor() = default;

private:
    void Indent();
    void Close();

    int32_t depth_ = 0;
    uint32_t imageData_ = 0;
    bool enable_ = false;
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
};

// The job-level trace ("MONCORE").
class Core_Trace_Monitor : public Trace_Monitor {
public:
    std::string_view Section_Name() const override { return "MONCORE"; }
    std::string_view Default_File() const override { return "moncore.out"; }
};

}  // namespace brisquel::core
