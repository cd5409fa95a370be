// Drafts on disk: one file each, written to a temporary name and renamed.

#include "program/Drafts.h"

namespace program {

std::string defaultDraftFolder() { return {}; }

DraftStore::DraftStore(std::string folder) : folder_(std::move(folder)) {}

std::string DraftStore::newId() { return "draft"; }
std::string DraftStore::save(const Draft&) const { return "not written yet"; }
std::vector<Draft> DraftStore::list() const { return {}; }
std::optional<Draft> DraftStore::load(std::string_view, std::string& error) const {
    error = "not written yet";
    return std::nullopt;
}
std::string DraftStore::discard(std::string_view) const { return {}; }

}  // namespace program
