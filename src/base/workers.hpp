#pragma once
// Every short-lived worker thread starts here, so tests can run workers inline or step by step.

#include <functional>
#include <memory>

namespace ferrow {

using WorkerStarter = std::function<void(std::function<void()>)>;

// Runs `body` on a new detached thread (or whatever the installed starter does).
void start_worker(std::function<void()> body);

// Replaces the starter; returns the previous one. An empty starter restores detached threads.
WorkerStarter set_worker_starter(WorkerStarter starter);

// Every worker started from now on holds `holder` until its body has returned. The program
// hands in its GUI-thread services: a worker posts its result through them, however long it
// outlasts the window. Returns the previous holder.
std::shared_ptr<const void> set_worker_holder(std::shared_ptr<const void> holder);

}  // namespace ferrow
