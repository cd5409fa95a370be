#pragma once
// The Program section's files. A sequence file is read and parsed (its -m
// soundscape opened too) on a thread of its own and handed back on the
// window's thread; a newer request supersedes an older one. The open file is
// watched with its folder (editors replace a file by renaming another over
// it) and read again a moment after it changes. The folder last used, the
// last eight files opened and the one open now are remembered across
// launches.

#include "app/window/BackgroundWork.h"
#include "program/Program.h"

#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;
class WindowSettings;
namespace voices {
class MixInput;
}

// What a file's last change left: a change on disk that leaves it the same
// is not read again.
struct FileStamp {
    std::uint64_t inode = 0;
    std::uint64_t bytes = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// A file as read off the window's thread.
struct ReadProgram {
    enum class Why { opened, remembered, reread };

    std::string path;
    Why why = Why::opened;
    std::optional<program::Program> program;       // empty: refused
    std::shared_ptr<voices::MixInput> soundscape;  // its -m file, opened
    std::string error;                             // why it was refused
    FileStamp stamp;
};

class ProgramFiles {
public:
    static constexpr int kRecentFiles = 8;
    // A change on disk is read once the file has been quiet this long.
    static constexpr int kSettleMs = 200;

    // Reads, parses and checks a file for `sampleRate`, on whatever thread calls it.
    using Reader = std::function<ReadProgram(const std::string& path, double sampleRate)>;
    static ReadProgram read(const std::string& path, double sampleRate);

    // `arrived` is called on the window's thread with each read that was not
    // superseded, refused ones too, once program() holds what it read.
    ProgramFiles(QWidget& dialogParent, std::function<double()> sampleRate,
                 std::function<void(ReadProgram&)> arrived);
    ProgramFiles(const ProgramFiles&) = delete;
    ProgramFiles& operator=(const ProgramFiles&) = delete;

    void open(const std::string& path, ReadProgram::Why why = ReadProgram::Why::opened);
    // The file dialog, in the folder last used; false when none was chosen.
    bool choose();
    // Where a read is on its way, empty when none is.
    const std::string& loading() const { return loading_; }
    void setReader(Reader reader) { reader_ = std::move(reader); }

    // The file last opened (in the choice), watched, first among the recent
    // ones; its program and -m soundscape as last read. Empty: none yet.
    const std::string& openPath() const { return open_; }
    const std::optional<program::Program>& program() const { return program_; }
    const std::shared_ptr<voices::MixInput>& soundscape() const { return soundscape_; }
    // The editor's program in the file's place: no file is open or watched
    // then, and a read on its way no longer counts.
    void setEdited(program::Program edited, std::shared_ptr<voices::MixInput> soundscape);
    // Whether the open file is the chosen program, for the next launch.
    void keepChosen(bool chosen);

    // Most recent first.
    const QStringList& recent() const { return recent_; }
    const QString& lastFolder() const { return folder_; }

    // Takes what the last run kept, then keeps each change in `settings`;
    // returns the file open at the last run's end, if any.
    std::string remember(WindowSettings& settings, QWidget& panel);

private:
    void request(const std::string& path, ReadProgram::Why why);
    void answered(ReadProgram& read);
    void setOpen(const std::string& path, const FileStamp& stamp);
    void changedOnDisk();
    void watch();
    void keep(const char* key, const QVariant& value);

    QWidget& dialogParent_;
    std::function<double()> sampleRate_;
    std::function<void(ReadProgram&)> arrived_;
    Reader reader_ = &ProgramFiles::read;
    std::uint64_t latest_ = 0;  // the request whose answer counts
    std::string loading_;
    std::string open_;
    FileStamp openStamp_;
    std::optional<program::Program> program_;
    std::shared_ptr<voices::MixInput> soundscape_;
    QStringList recent_;
    QString folder_;
    WindowSettings* settings_ = nullptr;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    BackgroundWork work_;  // last: its pending answers go before the rest
};
