#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CRondelineDLL;
class QComboBox;
class QPushButton;

namespace brisquel::ui {
class Prompter;
}
namespace brisquel::lists {
class CXListCtrl;
}

namespace brisquel::editors {

// One file to convert: the track list's name and full path.
struct TRANSCODEFILEINFO {
    std::string name;
    std::string path;
};

// Converts the tracks the burner cannot take as they are into CD audio through the device
// library, up to a chosen number at a time, with a progress bar per file. The library
// converts on threads of its own and reports through this dialog's callback record; every
// record belongs to one run (one press of Begin), so that late reports of a stopped run
// never count down a new one. Stop, Cancel, Escape and closing first wait, running the event
// loop, until every conversion started so far has reported its end. Ends with OK only by
// Close after a complete run. Children are named by their control ids: "1171" quality,
// "1172" processes, "114" the list, "1" Begin/Stop/Close, "2" Cancel.
class AudioTranscodeDlg : public QDialog {
    Q_OBJECT
public:
    AudioTranscodeDlg(CRondelineDLL* library, ui::Prompter* prompter, std::vector<TRANSCODEFILEINFO> files,
                      QWidget* parent = nullptr);
    ~AudioTranscodeDlg() override;

    const std::vector<TRANSCODEFILEINFO>& Files() const { return files_; }
    void SetQuality(int index);
    void SetProcesses(int index);
    // The press of button 1 (Begin, Stop or Close, as it reads).
    void OnButton();
    QString ButtonText() const;
    int ProgressOf(int row) const;
    // Conversions started and not yet reported ended, over all runs.
    int Active() const;

    void reject() override;

    static constexpr std::uint32_t kAudioProgress = 0x08000000;
    static constexpr int kPauseAfterStopMs = 1000;

private:
    struct Run;
    static std::uint32_t Callback(void* object, std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                  std::uint32_t value, std::uintptr_t context);
    std::uint32_t OnProgress(Run& run, std::uint32_t kind, std::uint32_t code, std::uintptr_t context);
    void Begin();
    void Stop();
    void WaitForEnds();
    void StartLocked(Run& run, int index);
    void ShowProgress(int row, int percent);

    CRondelineDLL* library_;
    ui::Prompter* prompter_;
    std::vector<TRANSCODEFILEINFO> files_;
    std::vector<int> progress_;
    QComboBox* quality_;
    QComboBox* processes_;
    lists::CXListCtrl* list_;
    QPushButton* button_;
    QPushButton* cancel_;

    mutable std::mutex mutex_;
    // Every run stays alive with the dialog: the library may report on a record of an old
    // run until its conversions end.
    std::vector<std::unique_ptr<Run>> runs_;
    int active_ = 0;
    bool complete_ = false;
};

}  // namespace brisquel::editors
