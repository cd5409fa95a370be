#pragma once
// The words of a sequence file as the editor's document reads and writes
// them: voices, option lines and -p programs, each both ways. Internal to
// the program library.

#include "program/SequenceDocument.h"
#include "program/SequenceFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace program::detail {

// The shortest decimal that reads back as the same double: "200", "0.5".
std::string decimal(double value);

bool isName(std::string_view word);
bool isTimeWord(std::string_view word);
bool isFadesWord(std::string_view word);

// One set's words in the file's units (no normalisation), checked as the
// reader checks them against the options and tables read so far.
bool readVoiceWords(const std::vector<std::string_view>& words, const SequenceFile& context,
                    std::vector<VoiceFields>& voices, std::string& message);
std::string voiceWord(const VoiceFields& voice);

// An option line's words; -p and what follows are left to readGeneratedWords.
void readOptionWords(const std::vector<std::string_view>& words, DocumentOptions& options,
                     std::vector<std::string>& generator);
std::vector<std::string> optionWords(const DocumentOptions& options);

// The words after -p.
bool readGeneratedWords(const std::vector<std::string>& words, GeneratedFields& fields, std::string& message);
std::vector<std::string> generatedWords(const GeneratedFields& fields);

}  // namespace program::detail
