// A function run in a child process of its own, with a pipe each way, so
// that a test and its child (a second station, a process holding a lock) can
// wait for each other at agreed points. The child ends with _exit and the
// body's status; it runs no destructor of the parent's objects, so a
// directory the parent made stays the parent's to remove.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace inv::test {

class ChildProcess {
 public:
  // The child's end of the pipes.
  class Link {
   public:
    Link(int to_parent, int from_parent) : to_parent_(to_parent), from_parent_(from_parent) {}
    // Tells the parent that the child has reached a point.
    void signal();
    // Waits until the parent lets the child go on.
    void wait();

   private:
    int to_parent_;
    int from_parent_;
  };

  // Forks; the child runs body and exits with what it returns (2 when it
  // throws).
  explicit ChildProcess(const std::function<int(Link&)>& body);
  // Kills a child still running and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the child's next signal; false when it ended without one.
  bool wait_for_signal();
  // Takes a signal the child has already given; never waits.
  bool signal_given();
  // Lets the child past its next wait.
  void release();
  void kill();
  // True once the child has ended (it is then reaped); never waits.
  bool ended();
  // Waits for the child to end; its wait status (WIFEXITED, WEXITSTATUS).
  int finish();
  // True when the child ended on its own with status 0.
  bool succeeded() { return exited_with(0); }
  bool exited_with(int status);

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int from_child_ = -1;
  int to_child_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Sleeps for the duration, whatever signals arrive.
void sleep_for(std::chrono::nanoseconds duration);

}  // namespace inv::test
