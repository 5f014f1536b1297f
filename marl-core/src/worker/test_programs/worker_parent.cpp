// Spawns a worker (argv[1], started with "--worker") the way the application
// does and prints "<worker pid> <keeper pid>" on standard output, then waits
// to be killed. The keeper is a forked copy that holds the worker's pipes
// open, so that when this process is killed only the worker's parent watch
// can end the worker, not the end of its input.

#include <unistd.h>

#include <cstdio>

#include "worker/worker_process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto worker = marl_core::worker::spawn_worker_process(argv[1]);
  if (!worker) return 3;
  const pid_t keeper = fork();
  if (keeper < 0) return 4;
  if (keeper == 0) {
    for (;;) pause();
  }
  std::printf("%d %d\n", static_cast<int>((*worker)->child_pid()), static_cast<int>(keeper));
  std::fflush(stdout);
  for (;;) pause();
}
