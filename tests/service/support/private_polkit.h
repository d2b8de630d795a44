#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "service/support/private_system_bus.h"
#include "support/temp_dir.h"

namespace test_support {

// A system bus and polkit of the test's own, so the machine's are never asked or changed: a
// dbus-daemon with its own configuration on a unix:path= address, and polkitd in a private
// mount namespace that holds the package's action file, a rule of the test's (the users it
// names as allowed get yes, those it names as refused get no, everyone else the action's
// defaults) and copies of /etc/passwd and /etc/group with those users in them. Needs root.
class PrivatePolkit {
 public:
  struct User {
    std::string name;
    uid_t uid;
    bool allowed;
  };

  explicit PrivatePolkit(std::vector<User> users);
  ~PrivatePolkit();
  PrivatePolkit(const PrivatePolkit&) = delete;
  PrivatePolkit& operator=(const PrivatePolkit&) = delete;

  // False (with the reason in `error`) when the bus or polkitd did not come up.
  bool Start(std::string& error);
  // "DBUS_SYSTEM_BUS_ADDRESS=unix:path=…", for the service's environment.
  std::string BusVariable() const;
  // Kills polkitd and leaves its bus: a check then finds no one to answer it.
  void StopPolkitd() { EndSpawned(polkitd_); }

 private:
  TempDir dir_;
  PrivateSystemBus bus_;
  std::vector<User> users_;
  pid_t polkitd_ = -1;
};

// A window of another user, in a child process that has become that user: one connection to
// the service, whose calls the test makes one at a time. Needs root to become the user.
class WindowAsUser {
 public:
  WindowAsUser(const std::string& socket, uid_t uid);
  ~WindowAsUser();
  WindowAsUser(const WindowAsUser&) = delete;
  WindowAsUser& operator=(const WindowAsUser&) = delete;

  // What a call answered: "1" or "0" for an integer, "ok" for another success, the error
  // code for an error ("not-authorized", "in-use"), or "none" for no answer.
  std::string Call(const std::string& method);
  // Closes the connection and ends the child.
  void Close();

 private:
  pid_t pid_ = -1;
  int commands_ = -1;
  int answers_ = -1;
};

}  // namespace test_support
