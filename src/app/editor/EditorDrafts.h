#pragma once
// Unsaved work, kept on disk after every edit so that a crash or a quit
// loses nothing: one draft, the program's text and the file it was edited
// from, in $XDG_DATA_HOME/binaural-beats/drafts (~/.local/share/... without
// it). Saving the program drops the draft.

#include <optional>
#include <string>

namespace editor {

struct Draft {
    std::string text;
    std::string path;  // the file it belongs to; empty for a program not yet saved
};

// $XDG_DATA_HOME/binaural-beats/<leaf>, or ~/.local/share/binaural-beats/<leaf>.
std::string dataFolder(const std::string& leaf);
// Where Save As opens: the programs the person keeps.
std::string programsFolder();

// False when the folder or file cannot be written.
bool keepDraft(const Draft& draft);
std::optional<Draft> keptDraft();
void dropDraft();

}  // namespace editor
