#pragma once

// The runs of one program in one session, and how a new run reaches the
// others: each run keeps a door, a local socket in the abstract namespace
// (nothing on the disk, gone with the process however it ends) named after
// the program's id, the user, the display and the run's process; a new run
// knocks at every door of its program in its session and asks the run
// behind it to come forward. Only a peer of the same user is heard, on
// either side; every message is checked before it is acted on, and a peer
// that says nothing, or too much, is closed.

#include <functional>
#include <memory>
#include <string>

namespace desktop {

// The session a run belongs to: the user and the display Qt talks to (the
// X server, or the Wayland compositor's socket); "" where Qt talks to
// neither (offscreen), where there is no session to share. Call it once the
// application object exists.
std::string InstanceSession();

// Knocks at the door of every other run of programId in session and asks it
// to come forward; waits at most limitMs for all their answers (nothing of
// the program's is on the screen yet). Returns whether at least one run
// answered that it came. A door whose run is stopped or gone costs at most
// the wait; one of another user is not knocked at.
bool CallOtherInstances(const std::string& programId, const std::string& session, int limitMs);

// The door of this run: while it exists, a knock of another run of
// programId in session is answered from the loop with what comeForward
// returns (whether this run came forward). Nothing waits for a peer: a
// knock is read when it has come. Without a session, or where the name
// cannot be had, there is no door and nothing is heard.
class TInstanceDoor {
public:
  TInstanceDoor(const std::string& programId, const std::string& session, std::function<bool()> comeForward);
  ~TInstanceDoor();
  TInstanceDoor(const TInstanceDoor&) = delete;
  TInstanceDoor& operator=(const TInstanceDoor&) = delete;

  // Whether the door is open (the name was had).
  bool Open() const;

private:
  class TListener;
  std::unique_ptr<TListener> FListener;
};

// What a knock says, and the two answers.
inline constexpr char KnockRequest = 'F';
inline constexpr char KnockCame = 'Y';
inline constexpr char KnockStayed = 'N';

} // namespace desktop
