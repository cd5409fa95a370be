#pragma once
// Where Save As opens: the programs the person keeps, in
// $XDG_DATA_HOME/binaural-beats/programs (~/.local/share/... without it).

#include <string>

namespace editor {

std::string programsFolder();

}  // namespace editor
