#pragma once
// A sequence file opened in the Program section, waited for on the window's
// event loop: the section reads it off the window's thread.

#include "app/window/ProgramSection.h"

#include <QTest>

#include <string>

// True once the file is read and chosen; false when it was refused (its
// error in the section) or not read within the patience.
inline bool openAndWait(ProgramSection& section, const std::string& path, int patienceMs = 60'000) {
    section.openFile(path);
    if (!QTest::qWaitFor([&] { return !section.loadingFile(); }, patienceMs)) return false;
    return section.errorText().empty();
}
