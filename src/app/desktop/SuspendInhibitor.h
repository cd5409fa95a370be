#pragma once
// Asks the desktop not to suspend while sound plays, through the first of
// these on the session bus that grants it: the desktop portal's Inhibit, the
// GNOME session manager, the freedesktop power management. Where none
// answers, nothing happens and nothing is printed.
//
// Every call is asynchronous, bounded in time, and runs on the thread of
// Qt's event loop (a QCoreApplication must exist): a bus or a service that
// does not answer never holds the caller.

#include <chrono>
#include <memory>

enum class InhibitService { none, portal, sessionManager, powerManagement };

class SuspendInhibitor {
public:
    // A service that has not answered within this is taken for absent.
    static constexpr std::chrono::milliseconds kCallLimit{5000};

    // Joins the session bus where one answers; without one it does nothing.
    explicit SuspendInhibitor(std::chrono::milliseconds callLimit = kCallLimit);
    // Releases what it holds. An inhibition still being asked for is
    // released if it was asked of the portal (its handle is known ahead);
    // the other services end it when this process leaves the bus.
    ~SuspendInhibitor();
    SuspendInhibitor(const SuspendInhibitor&) = delete;
    SuspendInhibitor& operator=(const SuspendInhibitor&) = delete;

    // True as the sound starts asks for the inhibition (again while it
    // plays: nothing), false releases it. A release while the request is on
    // its way takes effect once the service has answered.
    void setPlaying(bool playing);

    InhibitService holder() const;  // none while asking, released or refused
    bool asking() const;            // an inhibit call awaits its answer

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
