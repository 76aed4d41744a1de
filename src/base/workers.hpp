#pragma once
// Every short-lived worker thread starts here, so tests can run workers inline or step by step.

#include <functional>

namespace ferrow {

using WorkerStarter = std::function<void(std::function<void()>)>;

// Runs `body` on a new detached thread (or whatever the installed starter does).
void start_worker(std::function<void()> body);

// Replaces the starter; returns the previous one. An empty starter restores detached threads.
WorkerStarter set_worker_starter(WorkerStarter starter);

}  // namespace ferrow
