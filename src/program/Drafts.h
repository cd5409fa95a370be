#pragma once
// Drafts of programs being edited, kept so that an editor closed (or a
// session that crashed) loses nothing: one file per draft in
// $XDG_DATA_HOME/binaural-beats/drafts/ (~/.local/share/... when that is
// unset, empty or not absolute), each written whole to a temporary file and
// renamed over the old one. Errors come back as messages, never thrown.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace program {

struct Draft {
    std::string id;      // names the draft within its folder: letters, digits, '-', '_'
    std::string origin;  // a file path, a built-in's name, or "new"
    std::string text;    // the document's text
    std::int64_t savedSeconds = 0;  // when it was written, Unix time
};

// Where drafts live for this user, from the environment, as the person's own
// programs do; empty without a home.
std::string defaultDraftFolder();

class DraftStore {
public:
    explicit DraftStore(std::string folder = defaultDraftFolder());

    const std::string& folder() const { return folder_; }
    // A fresh id, unique to this process and moment.
    static std::string newId();

    // Creates the folder as needed. Empty on success, otherwise why not.
    std::string save(const Draft& draft) const;
    // Newest first; files that are not drafts are passed over.
    std::vector<Draft> list() const;
    std::optional<Draft> load(std::string_view id, std::string& error) const;
    // A draft that is not there is no error.
    std::string discard(std::string_view id) const;

private:
    std::string folder_;
};

}  // namespace program
