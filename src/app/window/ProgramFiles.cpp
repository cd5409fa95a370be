#include "app/window/ProgramFiles.h"

#include "app/window/WindowSettings.h"
#include "platform/soundscape/SoundscapeSource.h"
#include "program/ProgramParser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include <sys/stat.h>

namespace {

constexpr const char* kOpenKey = "program/file";
constexpr const char* kRecentKey = "program/recent";
constexpr const char* kFolderKey = "program/folder";

QString shown(const std::string& path) { return QFile::decodeName(path.c_str()); }
std::string onDisk(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The inode and the change time too: a file renamed over within the same
// tick of the clock, at the same size, is still a new file.
FileStamp stampOf(const std::string& path) {
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0) return {};
    return {static_cast<std::uint64_t>(entry.st_ino), static_cast<std::uint64_t>(entry.st_size),
            entry.st_mtim.tv_sec * 1'000'000'000LL + entry.st_mtim.tv_nsec,
            entry.st_ctim.tv_sec * 1'000'000'000LL + entry.st_ctim.tv_nsec};
}

}  // namespace

// The stamp is taken before the text, so a change during the read is seen
// as a change once more.
ReadProgram ProgramFiles::read(const std::string& path, double sampleRate) {
    ReadProgram result;
    result.path = path;
    result.stamp = stampOf(path);
    program::ParseResult loaded = program::loadProgramFile(path);
    if (!loaded.program) {
        result.error = loaded.error.text();
        return result;
    }
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    if (std::optional<std::string> refusal = loaded.program->refusalAt(rate)) {
        result.error = *refusal;
        return result;
    }
    if (!loaded.program->soundscapePath().empty()) {
        soundscape::OpenedSoundscape opened =
            soundscape::SoundscapeSource::open(loaded.program->soundscapePath(), static_cast<std::uint32_t>(rate));
        if (!opened.source) {
            result.error = opened.error;
            return result;
        }
        result.soundscape = std::move(opened.source);
    }
    result.program = std::move(loaded.program);
    return result;
}

ProgramFiles::ProgramFiles(QWidget& dialogParent, std::function<double()> sampleRate,
                           std::function<void(ReadProgram&)> arrived)
    : dialogParent_(dialogParent), sampleRate_(std::move(sampleRate)), arrived_(std::move(arrived)) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    QObject::connect(&settle_, &QTimer::timeout, &settle_, [this] { changedOnDisk(); });
    const auto changed = [this] { settle_.start(); };
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, changed);
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_, changed);
}

void ProgramFiles::open(const std::string& path, ReadProgram::Why why) {
    loading_ = path;
    request(path, why);
}

void ProgramFiles::request(const std::string& path, ReadProgram::Why why) {
    const std::uint64_t id = ++latest_;
    const double rate = sampleRate_();
    work_.run<ReadProgram>(
        [reader = reader_, path, rate, why] {
            ReadProgram read = reader(path, rate);
            read.why = why;
            return read;
        },
        [this, id](ReadProgram& read) {
            if (id == latest_) answered(read);  // else a newer request has the say
        });
}

// A re-read that finds the file as it was says nothing; a refused one is
// said once, until the file changes again. The same -m file plays on where
// it was rather than from its start.
void ProgramFiles::answered(ReadProgram& read) {
    const bool reread = read.why == ReadProgram::Why::reread;
    if (!reread) loading_.clear();
    if (reread && read.stamp == openStamp_) return;
    if (reread) openStamp_ = read.stamp;
    if (read.program) {
        if (reread && program_ && soundscape_ && read.program->soundscapePath() == program_->soundscapePath())
            read.soundscape = soundscape_;
        program_ = read.program;
        soundscape_ = read.soundscape;
        if (!reread) setOpen(read.path, read.stamp);
    }
    arrived_(read);
}

bool ProgramFiles::choose() {
    const QString path = QFileDialog::getOpenFileName(dialogParent_.window(), "Open a program", folder_,
                                                      "Sequence files (*.sbg);;All files (*)");
    if (path.isEmpty()) return false;
    open(onDisk(path));
    return true;
}

void ProgramFiles::setOpen(const std::string& path, const FileStamp& stamp) {
    open_ = path;
    openStamp_ = stamp;
    watch();
    if (path.empty()) return;
    const QString file = QFileInfo(shown(path)).absoluteFilePath();
    recent_.removeAll(file);
    recent_.prepend(file);
    while (recent_.size() > kRecentFiles) recent_.removeLast();
    folder_ = QFileInfo(file).absolutePath();
    keep(kRecentKey, recent_);
    keep(kFolderKey, folder_);
    keep(kOpenKey, file);
}

void ProgramFiles::setEdited(program::Program edited, std::shared_ptr<voices::MixInput> soundscape) {
    ++latest_;
    loading_.clear();
    program_ = std::move(edited);
    soundscape_ = std::move(soundscape);
    setOpen({}, {});
}

void ProgramFiles::keepChosen(bool chosen) {
    keep(kOpenKey, chosen && !open_.empty() ? QFileInfo(shown(open_)).absoluteFilePath() : QString());
}

// The file and its folder, watched afresh: a file renamed over is a new
// file the watcher no longer follows.
void ProgramFiles::watch() {
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    if (open_.empty()) return;
    const QFileInfo file(shown(open_));
    watcher_.addPath(file.absolutePath());
    if (file.exists()) watcher_.addPath(file.absoluteFilePath());
}

// Read again unless a newer open is on its way; a read that finds the file
// as it was says nothing.
void ProgramFiles::changedOnDisk() {
    if (open_.empty() || !loading_.empty()) return;
    watch();
    request(open_, ReadProgram::Why::reread);
}

std::string ProgramFiles::remember(WindowSettings& settings, QWidget& panel) {
    settings_ = &settings;
    recent_ = settings.value(kRecentKey, panel).toStringList();
    while (recent_.size() > kRecentFiles) recent_.removeLast();
    folder_ = settings.value(kFolderKey, panel).toString();
    return onDisk(settings.value(kOpenKey, panel).toString());
}

void ProgramFiles::keep(const char* key, const QVariant& value) {
    if (settings_) settings_->setValue(key, value);
}
