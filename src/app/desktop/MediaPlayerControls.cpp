#include "app/desktop/MediaPlayerControls.h"

// Out of line, so the interface's vtable lives in one object file.
MediaPlayerControls::~MediaPlayerControls() = default;
