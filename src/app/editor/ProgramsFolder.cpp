#include "app/editor/ProgramsFolder.h"

#include <cstdlib>
#include <filesystem>

namespace editor {

// An XDG_DATA_HOME that is not absolute is to be ignored, as the drafts do.
std::string programsFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return (std::filesystem::path(xdg) / "binaural-beats/programs").string();
    const char* home = std::getenv("HOME");
    return (std::filesystem::path(home ? home : ".") / ".local/share/binaural-beats/programs").string();
}

}  // namespace editor
