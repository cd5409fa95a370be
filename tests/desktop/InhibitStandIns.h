#pragma once
// Stand-ins for the three services a suspend inhibition is asked of (the
// desktop portal, the GNOME session manager, the freedesktop power
// management), on a connection of their own to the test's session bus. Each
// is absent, grants, refuses, or takes the call and keeps its answer until
// the test lets it go. Every call they hear is written down, in order, in
// words a test compares.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <memory>
#include <string>
#include <vector>

enum class StandIn { absent, grants, refuses, silent };

struct StandInDesktop {
    StandIn portal = StandIn::absent;
    StandIn sessionManager = StandIn::absent;
    StandIn powerManagement = StandIn::absent;
};

// The cookies the stand-ins grant.
inline constexpr unsigned kSessionManagerCookie = 7;
inline constexpr unsigned kPowerManagementCookie = 9;

class InhibitStandIns {
public:
    explicit InhibitStandIns(const StandInDesktop& desktop);
    ~InhibitStandIns();  // leaves the bus
    InhibitStandIns(const InhibitStandIns&) = delete;
    InhibitStandIns& operator=(const InhibitStandIns&) = delete;

    bool ready() const;  // every present service has its name
    const std::vector<std::string>& heard() const;
    // Grants every call a silent stand-in has kept.
    void answerKept();
    // Runs the event loop until a call from `from` has reached the stand-ins
    // and been answered: what `from` sent before it has been heard by then.
    bool syncWith(const QDBusConnection& from);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
