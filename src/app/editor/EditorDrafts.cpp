/*
 * Keeps one draft as two files, the program's text and the path it came from, in the drafts folder
 * under the user's data folder. The text file decides whether there is a draft at all.
 */
#include "app/editor/EditorDrafts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace editor {

namespace {

namespace fs = std::filesystem;

fs::path draftsFolder() { return dataFolder("drafts"); }
fs::path textFile() { return draftsFolder() / "program.sbg"; }
fs::path pathFile() { return draftsFolder() / "program.path"; }

std::optional<std::string> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written beside and renamed over, so a crash mid-write leaves the last draft whole.
bool writeWhole(const fs::path& path, const std::string& text) {
    const fs::path part = path.string() + ".part";
    {
        // The inner scope closes the stream before the rename, so the finished file is what takes
        // the old one's place.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) return false;
    }
    std::error_code failed;
    fs::rename(part, path, failed);
    return !failed;
}

}  // namespace

std::string dataFolder(const std::string& leaf) {
    // A variable set but empty counts as unset. Without HOME either, the folder is made under the
    // current directory.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return (fs::path(xdg) / "binaural-beats" / leaf).string();
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : ".") / ".local/share/binaural-beats" / leaf).string();
}

std::string programsFolder() { return dataFolder("programs"); }

bool keepDraft(const Draft& draft) {
    std::error_code failed;
    fs::create_directories(draftsFolder(), failed);
    if (failed) return false;
    // The path goes first: if a first draft is cut short between the two writes, keptDraft finds
    // no text and reports none.
    return writeWhole(pathFile(), draft.path) && writeWhole(textFile(), draft.text);
}

std::optional<Draft> keptDraft() {
    std::optional<std::string> text = readWhole(textFile());
    if (!text) return {};
    // A missing path file reads as an empty path, a program not yet saved.
    return Draft{std::move(*text), readWhole(pathFile()).value_or(std::string())};
}

void dropDraft() {
    std::error_code ignored;
    fs::remove(textFile(), ignored);
    fs::remove(pathFile(), ignored);
}

}  // namespace editor
