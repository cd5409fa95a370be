#pragma once
// Where the player lives on the bus: the names media keys and sound menus
// look for.

namespace mpris {

inline constexpr char kPlayerName[] = "Binaural Beats";  // Identity, and the title until a program is chosen
inline constexpr char kDesktopEntry[] = "binaural-beats";  // resources/binaural-beats.desktop
inline constexpr char kBusName[] = "org.mpris.MediaPlayer2.binaural_beats";
inline constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
inline constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// There is one track, whatever plays: the sound has no list to move in.
inline constexpr char kTrackId[] = "/org/mpris/MediaPlayer2/binaural_beats/current";

}  // namespace mpris
