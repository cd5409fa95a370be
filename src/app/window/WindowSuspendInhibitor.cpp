/*
 * Passes the panel's playing flag to a SuspendInhibitor, once at construction and again whenever
 * the panel reports a sound change.
 */
#include "app/window/WindowSuspendInhibitor.h"

#include "app/desktop/SuspendInhibitor.h"
#include "app/window/ControlPanel.h"

WindowSuspendInhibitor::WindowSuspendInhibitor(ControlPanel& panel)
    : panel_(panel), inhibitor_(std::make_unique<SuspendInhibitor>()) {
    inhibitor_->setPlaying(panel.sound().playing);
    panel.whenSoundChanges(this, [this] { inhibitor_->setPlaying(panel_.sound().playing); });
}

// The callback captures this, so an empty one takes its place before the members go.
WindowSuspendInhibitor::~WindowSuspendInhibitor() { panel_.whenSoundChanges(this, nullptr); }
