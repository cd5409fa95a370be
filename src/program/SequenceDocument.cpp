// The editor's document: lines kept as read, items indexed from them, edits
// that rewrite only the lines they change.

#include "program/SequenceDocument.h"

#include <algorithm>

namespace program {

SequenceDocument SequenceDocument::fromText(std::string_view text) {
    SequenceDocument document;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        document.lines_.push_back({std::string(text.substr(pos, end - pos)), std::nullopt});
        pos = end + 1;
    }
    document.endsWithNewline_ = text.empty() || text.back() == '\n';
    document.reindex();
    return document;
}

SequenceDocument SequenceDocument::fromGenerated(const GeneratedFields& fields, const DocumentOptions& options) {
    SequenceDocument document;
    document.setOptions(options);
    document.setGenerated(fields);
    return document;
}

std::string SequenceDocument::text() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i].text;
        if (i + 1 < lines_.size() || endsWithNewline_) text += '\n';
    }
    return text;
}

std::string_view SequenceDocument::lineText(int line) const {
    if (line < 1 || line > lineCount()) return {};
    return lines_[static_cast<std::size_t>(line - 1)].text;
}

std::vector<LineMessage> SequenceDocument::check() const { return unread_; }
std::vector<LineMessage> SequenceDocument::writeBackNotes() const { return {}; }

std::optional<std::size_t> SequenceDocument::findSet(std::string_view name) const {
    for (std::size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i].name == name) return i;
    return std::nullopt;
}

namespace {
EditResult notYet() { return {"not written yet"}; }
}  // namespace

EditResult SequenceDocument::setOptions(const DocumentOptions&) { return notYet(); }
EditResult SequenceDocument::setGenerated(const GeneratedFields&) { return notYet(); }
EditResult SequenceDocument::setVoice(std::size_t, std::size_t, const VoiceFields&) { return notYet(); }
EditResult SequenceDocument::addVoice(std::size_t, std::size_t, const VoiceFields&) { return notYet(); }
EditResult SequenceDocument::removeVoice(std::size_t, std::size_t) { return notYet(); }
EditResult SequenceDocument::setVoices(std::size_t, const std::vector<VoiceFields>&) { return notYet(); }
EditResult SequenceDocument::addSet(std::string_view, const std::vector<VoiceFields>&) { return notYet(); }
EditResult SequenceDocument::removeSet(std::size_t) { return notYet(); }
EditResult SequenceDocument::renameSet(std::size_t, std::string_view) { return notYet(); }
EditResult SequenceDocument::setStep(StepPlace, const StepFields&) { return notYet(); }
EditResult SequenceDocument::addStep(StepPlace, const StepFields&) { return notYet(); }
EditResult SequenceDocument::removeStep(StepPlace) { return notYet(); }
EditResult SequenceDocument::moveStep(StepPlace, std::size_t) { return notYet(); }

std::string SequenceDocument::relativeTime(std::int64_t) { return "+00:00"; }
std::string SequenceDocument::voiceWord(const VoiceFields&) { return "-"; }

void SequenceDocument::reindex() {}

}  // namespace program
