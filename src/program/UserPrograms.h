#pragma once
// The person's own programs: the sequence files in one folder, each named
// by its file name without ".sbg". Plain files and return codes; the window
// and the renderer both list and play them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace program {

// Longer names are refused: the file, and the temporary beside it while it
// is saved, must fit in any file system's 255 bytes.
inline constexpr std::size_t kMaxProgramNameBytes = 200;

struct UserProgram {
    std::string name;         // "deep-sleep" for deep-sleep.sbg
    std::string path;         // the file
    std::string description;  // the first "##" line, trimmed; empty without one
};

// $XDG_DATA_HOME/binaural-beats/programs, or ~/.local/share/... when that is
// unset, empty or relative; empty when there is no home to go by either.
std::string userProgramsFolder();

// Why `name` cannot name a program (empty, a '/', a leading '.', a control
// character, too long); empty when it can.
std::string nameProblem(std::string_view name);

class UserPrograms {
public:
    explicit UserPrograms(std::string folder);

    const std::string& folder() const { return folder_; }

    // Sorted by name: the regular, readable ".sbg" files of at most
    // kMaxFileBytes whose names pass nameProblem. A missing folder holds none.
    std::vector<UserProgram> list() const;
    // The one of that name, by the same rules as list().
    std::optional<UserProgram> find(std::string_view name) const;

    // Writes `text` as NAME.sbg, replacing any program of that name, through
    // a temporary file renamed into place: a crash leaves the old file or the
    // new, never half of one. Makes the folder when it is missing.
    bool save(std::string_view name, std::string_view text, std::string& error) const;
    bool remove(std::string_view name, std::string& error) const;

private:
    std::string pathOf(std::string_view name) const;

    std::string folder_;
};

}  // namespace program
